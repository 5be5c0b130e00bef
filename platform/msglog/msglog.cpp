// MessageLogging: forms that funnel into the one writer.
#include "xelvlog.h"

MessageLogging::MessageLogging(std::uint32_t component, const char* unit, std::uint32_t)
    : component_(component), unit_(unit ? unit : "") {}

MessageLogging::~MessageLogging() = default;

void MessageLogging::LogMessage(std::uint32_t message, std::uint32_t line) {
  logFormatted(component_, unit_.c_str(), message, line, MSG_SEV_ERROR, false, "", {});
}

void MessageLogging::DisplayMessage(std::uint32_t message, MSG_SEV severity, std::uint32_t line) {
  logFormatted(component_, unit_.c_str(), message, line, severity, true, "", {});
}

void MessageLogging::LogMessage(std::uint32_t component, const char* unit, std::uint32_t message, std::uint32_t line) {
  logFormatted(component, unit, message, line, MSG_SEV_ERROR, false, "", {});
}

void MessageLogging::DisplayMessage(std::uint32_t component, const char* unit, std::uint32_t message, MSG_SEV severity,
                                    std::uint32_t line) {
  logFormatted(component, unit, message, line, severity, true, "", {});
}
