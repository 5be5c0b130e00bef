// The library's load-time objects (trace registration, the message loggers) and the helpers
// that handle secrets.
#include "comminternal.h"

#include <string>

#include <pisysecure.h>

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_COMM);

namespace hvxcomm {

MessageLogging& logTransport() {
  static MessageLogging log(129, "picowapp");
  return log;
}

MessageLogging& logConnect() {
  static MessageLogging log(129, "pipiintf");
  return log;
}

MessageLogging& logSignOn() {
  static MessageLogging log(129, "pisycomm");
  return log;
}

void wipe(void* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return;
  // A volatile walk, so the stores are not dropped as dead.
  auto* p = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < length; ++i) p[i] = 0;
}

void wipe(PiNlString& text) {
  unsigned n = text.length();
  for (unsigned i = 0; i < n; ++i) text[i] = '\0';
  text = "";
}

PiNlString clearText(const PiSySecureString& secure) {
  std::string buffer(secure.length() + 1, '\0');
  std::size_t n = secure.getSecureString(buffer.data(), buffer.size());
  PiNlString clear(buffer.data(), static_cast<unsigned>(n));
  PiSySecureString::wipe(buffer);
  return clear;
}

}  // namespace hvxcomm
