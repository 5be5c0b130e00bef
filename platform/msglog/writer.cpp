// The one writer behind every MessageLogging form: inserts checked against the format letters,
// bounded and escaped, one appended line per message. Never throws, never blocks on the file.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "hvxroot.h"
#include "xelvlog.h"
#include "xelvlog_reader.h"

namespace {

void appendEscaped(std::string& out, const unsigned char* p, std::size_t n) {
  static const char hex[] = "0123456789ABCDEF";
  bool cut = n > xelvlog::MAX_INSERT;
  if (cut) n = xelvlog::MAX_INSERT;
  out += '"';
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  out += '"';
  if (cut) out += "+";
}

// Pairs the arguments with the format letters; false when they do not match.
bool renderInserts(const char* format, const std::vector<MsgArg>& args, std::string& out) {
  std::size_t next = 0;
  std::size_t count = 0;
  bool ok = true;
  for (const char* f = format ? format : ""; *f != '\0'; ++f) {
    if (++count > xelvlog::MAX_INSERTS) return false;
    out += ' ';
    if (*f == 'S' || *f == 's') {
      if (next < args.size() && (args[next].kind == MsgArg::Kind::TEXT || args[next].kind == MsgArg::Kind::CHARS)) {
        std::string_view t = args[next].text;
        if (args[next].kind == MsgArg::Kind::CHARS) {
          const char* p = static_cast<const char*>(args[next].address);
          t = p ? std::string_view(p, ::strnlen(p, xelvlog::MAX_INSERT + 1)) : std::string_view();
        }
        appendEscaped(out, reinterpret_cast<const unsigned char*>(t.data()), t.size());
        ++next;
        continue;
      }
    } else if (*f == 'B') {
      if (next + 1 < args.size() &&
          (args[next].kind == MsgArg::Kind::ADDRESS || args[next].kind == MsgArg::Kind::CHARS) &&
          args[next + 1].kind == MsgArg::Kind::NUMBER && args[next + 1].number >= 0 &&
          (args[next].address != nullptr || args[next + 1].number == 0)) {
        appendEscaped(out, static_cast<const unsigned char*>(args[next].address), std::size_t(args[next + 1].number));
        next += 2;
        continue;
      }
    }
    out += "\"?\"";
    ok = false;
    break;
  }
  return ok && next == args.size();
}

std::string timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
  return buf;
}

}  // namespace

namespace xelvlog {
std::filesystem::path messageLogFile() { return hvx::workstationDir("log") / "messages.log"; }
}  // namespace xelvlog

void MessageLogging::logFormatted(std::uint32_t component, const char* unit, std::uint32_t message, std::uint32_t line,
                                  MSG_SEV severity, bool display, const char* format,
                                  const std::vector<MsgArg>& args) noexcept {
  try {
    std::string inserts;
    bool ok = renderInserts(format, args, inserts);
    std::string text = timestamp();
    text += " pid=" + std::to_string(::getpid());
    text += " tid=" + std::to_string(::syscall(SYS_gettid));
    text += " comp=" + std::to_string(component);
    text += " unit=";
    std::string u = unit ? unit : "";
    std::string escapedUnit;
    appendEscaped(escapedUnit, reinterpret_cast<const unsigned char*>(u.data()), u.size());
    text += escapedUnit;
    text += " msg=" + std::to_string(message);
    text += " sev=" + std::to_string(unsigned(severity));
    text += " line=" + std::to_string(line);
    text += display ? " kind=display" : " kind=log";
    if (!ok) text += " format-error";
    text += " inserts:";
    text += inserts;
    text += '\n';
    auto file = xelvlog::messageLogFile();
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return;
    // One append per message; a failed write drops the message.
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
  } catch (...) {
    // A log that cannot be written never fails its caller.
  }
}
