// The library's process-wide state, its message-log object and its trace registration.
#include "cfgstate.h"

#include <cstdio>

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_CONFIG);

PiCfState& cfgState() {
  static PiCfState state;
  return state;
}

MessageLogging& cfgLog() {
  static MessageLogging log(CFG_LOG_COMPONENT, "hvxsfcfg");
  return log;
}

std::string cfgHex(std::uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", code);
  return buf;
}

void cfgLog519(std::uint32_t line, std::uint32_t code, const std::string& second) {
  cfgLog().LogMessage(CFG_MSG_FAILURE, line, "ss", cfgHex(code), second);
}
