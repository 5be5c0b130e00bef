// Back end of PiAbEvent and PiAbSemaphore: manual-reset events and mutex locks.
#include "opeback.h"

namespace {

using Creator = HANDLE (*)(SECURITY_ATTRIBUTES*, const char*);
using Opener = HANDLE (*)(const char*);

_opeRet createNamed(_opeIdUnion home, const char* prefix, const char* name, _opeIdUnion* handle, Creator create) {
  ope::clear(handle);
  std::string full;
  DWORD error = 0;
  if (!ope::systemName(full, error, home, prefix, "@", name, true)) return ope::failed(ope::Failure::CREATE, error);
  ope::Security security;
  if (!security.ok()) return ope::result(OPE_SYSTEM_FAILURE, security.error());
  SetLastError(0);
  HANDLE h = create(security.attributes(), full.empty() ? nullptr : full.c_str());
  error = GetLastError();
  if (h == nullptr) return ope::failed(ope::Failure::CREATE, error);
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return ope::result(OPE_ALREADY_EXISTS, error);
  }
  handle->word[0] = ope::fromHandle(h);
  return ope::success();
}

// Opens an existing event or lock by its full name; an empty name is looked up as it is.
_opeRet openNamed(_opeIdUnion home, const char* prefix, const char* name, _opeIdUnion* handle, Opener open) {
  ope::clear(handle);
  std::string full;
  DWORD error = 0;
  if (!ope::systemName(full, error, home, prefix, "@", name, false)) return ope::failed(ope::Failure::OPEN, error);
  HANDLE h = open(full.c_str());
  if (h == nullptr) return ope::failed(ope::Failure::OPEN, GetLastError());
  handle->word[0] = ope::fromHandle(h);
  return ope::success();
}

_opeRet closeHandleWord(_opeIdUnion* handle) {
  if (handle->word[0] == 0 || !CloseHandle(ope::toHandle(handle->word[0]))) {
    return ope::failed(ope::Failure::HANDLE, handle->word[0] == 0 ? ERROR_INVALID_HANDLE : GetLastError());
  }
  return ope::success();
}

}  // namespace

_opeRet opeEventCreate(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  return createNamed(home, "@ope@event@", name, handle,
                     [](SECURITY_ATTRIBUTES* sa, const char* n) { return CreateEventA(sa, TRUE, FALSE, n); });
}

_opeRet opeEventOpen(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  return openNamed(home, "@ope@event@", name, handle,
                   [](const char* n) { return OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, n); });
}

_opeRet opeEventClose(_opeIdUnion home, const char* name, _opeIdUnion* handle) { return closeHandleWord(handle); }

_opeRet opeEventWait(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  if (handle->word[0] == 0) return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  const DWORD waited = WaitForSingleObject(ope::toHandle(handle->word[0]), INFINITE);
  switch (waited) {
    case WAIT_OBJECT_0: return ope::success();
    case WAIT_ABANDONED: return ope::result(OPE_WAIT_ABANDONED, waited);
    case WAIT_TIMEOUT: return ope::result(OPE_WAIT_TIMEOUT, waited);
    default: return ope::failed(ope::Failure::WAIT, GetLastError());
  }
}

_opeRet opeEventReset(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  if (handle->word[0] == 0 || !ResetEvent(ope::toHandle(handle->word[0]))) {
    return ope::failed(ope::Failure::HANDLE, handle->word[0] == 0 ? ERROR_INVALID_HANDLE : GetLastError());
  }
  return ope::success();
}

_opeRet opeEventPost(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  if (handle->word[0] == 0 || !SetEvent(ope::toHandle(handle->word[0]))) {
    return ope::failed(ope::Failure::POST, handle->word[0] == 0 ? ERROR_INVALID_HANDLE : GetLastError());
  }
  return ope::success();
}

_opeRet opeEventQuery(_opeIdUnion home, const char* name, const _opeIdUnion* handle, std::uint32_t* posted) {
  *posted = 0;
  if (handle->word[0] == 0) return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  const DWORD waited = WaitForSingleObject(ope::toHandle(handle->word[0]), 0);
  if (waited == WAIT_OBJECT_0) {
    *posted = 1;
    return ope::success();
  }
  if (waited == WAIT_TIMEOUT) return ope::success();
  return ope::failed(ope::Failure::QUERY, GetLastError());
}

_opeRet opeLockCreate(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  return createNamed(home, "@ope@lock@", name, handle,
                     [](SECURITY_ATTRIBUTES* sa, const char* n) { return CreateMutexA(sa, FALSE, n); });
}

_opeRet opeLockOpen(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  return openNamed(home, "@ope@lock@", name, handle, [](const char* n) { return OpenMutexA(SYNCHRONIZE, FALSE, n); });
}

_opeRet opeLockClose(_opeIdUnion home, const char* name, _opeIdUnion* handle) { return closeHandleWord(handle); }

_opeRet opeLockRequest(_opeIdUnion home, const char* name, _opeIdUnion* handle, std::uint32_t waitFlag) {
  if (handle->word[0] == 0) return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  HANDLE mutex = ope::toHandle(handle->word[0]);
  const DWORD waited = WaitForSingleObject(mutex, (waitFlag & 1) ? INFINITE : 0);
  switch (waited) {
    case WAIT_OBJECT_0: return ope::success();
    case WAIT_TIMEOUT: return ope::result(OPE_LOCK_NOT_OBTAINED, waited);
    case WAIT_ABANDONED:
      // The wait handed the abandoned lock to us; leave it free for the next request.
      ReleaseMutex(mutex);
      return ope::result(OPE_LOCK_NOT_OBTAINED, waited);
    default: return ope::failed(ope::Failure::HANDLE, GetLastError());
  }
}

_opeRet opeLockRelease(_opeIdUnion home, const char* name, _opeIdUnion* handle) {
  if (handle->word[0] == 0 || !ReleaseMutex(ope::toHandle(handle->word[0]))) {
    return ope::failed(ope::Failure::RELEASE, handle->word[0] == 0 ? ERROR_INVALID_HANDLE : GetLastError());
  }
  return ope::success();
}
