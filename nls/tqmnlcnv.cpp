// The flat functions of the national-language library and the list of converter handles.
#include <algorithm>
#include <list>
#include <mutex>
#include <string>

#include "pinlconv.h"
#include "pinlplat.h"
#include "pinltbl.h"
#include "pitrace.h"
#include "tqmnl.h"
#include "xelvlog.h"

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_NLS);

namespace {

MessageLogging nlLog(130, "tqmnlcnv");

enum : std::uint32_t {
  METHOD_GET_CODE_PAGE = 7,
  METHOD_CONVERT = 9,
  METHOD_CREATE_CONVERTER = 10,
  METHOD_CONVERT_CODE_PAGES = 11,
  METHOD_DELETE_CONVERTER = 12,
  METHOD_CODE_PAGE_TO_CCSID = 13,
  METHOD_CCSID_TO_CODE_PAGE = 14,
};

constexpr std::uint32_t id(std::uint32_t method) { return traceId(TRACE_COMP_NLS, 1, method); }

void log519(std::uint32_t line, int rc) { nlLog.LogMessage(519, line, "S", std::to_string(rc)); }

// The converters handed out as handles; a handle is looked up here before every use.
class ConverterList {
 public:
  void append(PiNlConverter* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(c);
  }
  bool contains(PiNlConverter* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(list_.begin(), list_.end(), c) != list_.end();
  }
  bool remove(PiNlConverter* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(list_.begin(), list_.end(), c);
    if (it == list_.end()) return false;
    list_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::list<PiNlConverter*> list_;
};

ConverterList& converterList() {
  static ConverterList list;
  return list;
}

}  // namespace

int tqmNL_CodePageGet(int* cp) {
  if (cp == nullptr) return NL_NULL_POINTER;
  *cp = pinl::oemCodePage();
  return NL_OK;
}

int tqmNL_GetCodePage(int* cp) {
  TraceScope scope(id(METHOD_GET_CODE_PAGE));
  if (cp == nullptr) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  return scope.result(static_cast<std::uint16_t>(tqmNL_CodePageGet(cp)));
}

int tqmNL_CodePageToCCSID(int cp, int* ccsid) {
  TraceScope scope(id(METHOD_CODE_PAGE_TO_CCSID));
  if (ccsid == nullptr) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  *ccsid = cp;
  return scope.result(NL_OK);
}

int tqmNL_CCSIDToCodePage(int ccsid, int* cp) {
  TraceScope scope(id(METHOD_CCSID_TO_CODE_PAGE));
  if (cp == nullptr) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  *cp = ccsid;
  return scope.result(NL_OK);
}

int tqmNL_CreateConverter(int srcCp, int tgtCp, PiNlConverter** handle, unsigned siso, unsigned padLength,
                          const char* pad) {
  TraceScope scope(id(METHOD_CREATE_CONVERTER));
  if (siso >= 2) return scope.result(NL_BAD_SISO);
  if (padLength >= 3) {
    log519(__LINE__, NL_BAD_PAD_LENGTH);
    return scope.result(NL_BAD_PAD_LENGTH);
  }
  if ((padLength != 0 && pad == nullptr) || handle == nullptr) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  auto* converter = new PiNlConverter;
  std::uintptr_t table = 0;
  const int rc = converter->preLoad(srcCp, tgtCp, table);
  if (rc != 0) log519(__LINE__, rc);
  converter->setSISO(siso);
  converter->setPad(padLength, pad);
  *handle = converter;
  converterList().append(converter);  // also on failure: the caller deletes the handle
  return scope.result(static_cast<std::uint16_t>(rc));
}

int tqmNL_Convert(PiNlConverter* handle, unsigned srcLen, unsigned tgtLen, const unsigned char* source,
                  unsigned char* target, std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  TraceScope scope(id(METHOD_CONVERT));
  if (handle == nullptr || !converterList().contains(handle)) {
    log519(__LINE__, NL_INVALID_HANDLE);
    return scope.result(NL_INVALID_HANDLE);
  }
  if (source == nullptr || target == nullptr) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  // Lengths beyond what the converter takes are refused before anything is copied.
  if (srcLen > 0x7FFFFFFFu || tgtLen > 0x7FFFFFFFu) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  if (PiNlConversionTable* table = handle->getConvTable()) {
    std::int32_t s = table->getSourceCP();
    std::int32_t t = table->getTargetCP();
    if (handle->getReverseCodePage() != 0) std::swap(s, t);
    const unsigned rc = handle->convert(s, t, source, target, static_cast<int>(srcLen), static_cast<int>(tgtLen),
                                        errCount, firstErr, required);
    if (rc != 0) nlLog.DisplayMessage(501, __LINE__, "SS", std::to_string(s), std::to_string(t));
    return scope.result(static_cast<std::uint16_t>(rc));
  }
  if (handle->getSameCodePage() != 0) {
    // The bound converter copies: error outputs zeroed, required = srcLen, 111 when short.
    const unsigned rc = handle->convert(source, target, static_cast<int>(srcLen), static_cast<int>(tgtLen), errCount,
                                        firstErr, required);
    if (rc != 0) log519(__LINE__, static_cast<int>(rc));
    return scope.result(static_cast<std::uint16_t>(rc));
  }
  log519(__LINE__, NL_HANDLE_WITHOUT_TABLE);
  return scope.result(NL_HANDLE_WITHOUT_TABLE);
}

int tqmNL_ConvertCodePages(int srcCp, int tgtCp, int srcLen, int tgtLen, const unsigned char* source,
                           unsigned char* target, std::uint32_t* errCount, std::uint32_t* firstErr,
                           std::uint32_t* required) {
  TraceScope scope(id(METHOD_CONVERT_CODE_PAGES));
  if (source == nullptr || target == nullptr) {
    log519(__LINE__, NL_NULL_POINTER);
    return scope.result(NL_NULL_POINTER);
  }
  PiNlConverter converter;
  const unsigned rc = converter.convert(srcCp, tgtCp, source, target, srcLen, tgtLen, errCount, firstErr, required);
  return scope.result(static_cast<std::uint16_t>(rc));
}

int tqmNL_DeleteConverter(PiNlConverter* handle) {
  TraceScope scope(id(METHOD_DELETE_CONVERTER));
  if (handle == nullptr || !converterList().remove(handle)) {
    log519(__LINE__, NL_INVALID_HANDLE);
    return scope.result(NL_INVALID_HANDLE);
  }
  delete handle;
  return scope.result(NL_OK);
}
