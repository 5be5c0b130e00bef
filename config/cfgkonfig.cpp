// Binding of the configuration service by name, and its error numbers.
#include "cfgkonfig.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cfgstate.h"
#include "cfgtext.h"
#include "windows.h"

namespace {

template <class F>
bool entry(HMODULE module, const char* name, F& out) {
  out = cfgEntry<F>(module, name);
  return out != nullptr;
}

}  // namespace

const PiCfKonfig* PiCfKonfig::bind() {
  static std::mutex lock;
  static PiCfKonfig bound;
  static bool done = false;
  std::lock_guard g(lock);
  if (done) return &bound;
  HMODULE module = LoadLibraryA("konfig2.dll");
  if (module == nullptr) return nullptr;
  PiCfKonfig k;
  bool ok = entry(module, "MessageQueue_getStaticMsgQ", k.getStaticMsgQ) &&
            entry(module, "MessageQueue_get", k.queueGet) && entry(module, "ProductInfo_create", k.productCreate) &&
            entry(module, "ProductInfo_setFileOpenMode", k.setFileOpenMode) &&
            entry(module, "ProductInfo_setConfigOpenOption", k.setConfigOpenOption) &&
            entry(module, "ProductInfo_setProcessingOptions", k.setProcessingOptions) &&
            entry(module, "ProductInfo_close", k.productClose) && entry(module, "Configuration_open", k.configOpen) &&
            entry(module, "Configuration_getMsgQ", k.configGetMsgQ) &&
            entry(module, "Configuration_get", k.configGet) && entry(module, "Configuration_close", k.configClose) &&
            entry(module, "Keyword_get", k.keywordGet) && entry(module, "Keyword_nextOf", k.keywordNextOf) &&
            entry(module, "Keyword_getValue", k.keywordGetValue) &&
            entry(module, "Keyword_getValueOf", k.keywordGetValueOf);
  if (!ok) {
    FreeLibrary(module);
    return nullptr;
  }
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module, path, sizeof path);
  if (n > 0 && n < sizeof path) {
    std::string file(path, n);
    auto cut = file.find_last_of("\\/");
    if (cut != std::string::npos) k.directory = file.substr(0, cut);
  }
  bound = k;  // the module stays loaded for the life of the process
  done = true;
  return &bound;
}

bool cfgParseDecimal(const char* text, std::int32_t& value) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') ++p;
  const char* end = p;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  std::string digits(start, end);
  errno = 0;
  long long v = std::strtoll(digits.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t PiCfKonfig::errorNumber(std::uint32_t queue) const {
  TraceScope scope(CFG_TRACE_ERROR_NUMBER);
  if (queue == 0) queue = cfgState().lastConfigQueue;
  if (queue == 0) return -1;
  KFG_HANDLE msg = queueGet(queue);
  if (msg == 0) return -1;
  std::int32_t number = -1;
  if (!cfgParseDecimal(keywordGetValueOf(msg, "ERROR_NUMBER"), number)) return -1;
  if (number == 2 || number == 3) {
    if (!cfgParseDecimal(keywordGetValueOf(msg, "ERROR_SUBTYPE_NUMBER"), number)) return -1;
  }
  scope.data(1, number);
  return number;
}
