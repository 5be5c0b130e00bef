// Back end of PiAbProcess: the home identity, starting, waiting for and ending programs.
#include <algorithm>
#include <cstring>

#include "opeback.h"
#include "piabprocess.h"

namespace {

// The world name in the home identity lives in a view of an unnamed paging-file mapping, which
// the Win32 layer maps below 4 GB, so that its address fits the identity's word and resolves
// like every other address in a record. The view holds at least maxSystemName bytes.
char* lowCopy(const std::string& text) {
  const std::size_t size = std::max(text.size() + 1, ope::maxSystemName);
  if (size > 0xFFFFFFFFu) return nullptr;
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
  if (mapping == nullptr) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  CloseHandle(mapping);  // the view keeps the memory
  if (view == nullptr) return nullptr;
  std::memcpy(view, text.c_str(), text.size() + 1);
  return static_cast<char*>(view);
}

}  // namespace

_opeRet opeProcessOpen(_opeIdUnion* home, const std::string& world) {
  ope::clear(home);
  home->word[0] = GetCurrentProcessId();
  home->word[1] = ope::fromHandle(GetCurrentProcess());
  char* copy = lowCopy(world);
  if (copy == nullptr) return ope::result(OPE_NO_RESOURCES);
  home->word[2] = ope::fromAddress(copy);
  return ope::success();
}

_opeRet opeProcessClose(_opeIdUnion* home) {
  if (home->word[1] != 0 && home->word[1] != 0xFFFFFFFFu) CloseHandle(ope::toHandle(home->word[1]));
  if (home->word[2] != 0) UnmapViewOfFile(ope::viewAt(home->word[2]));
  ope::clear(home);
  return ope::success();
}

_opeRet opeProcessStart(_opeIdUnion home, std::uint32_t flags, const std::string& program, const std::string& arguments,
                        _opeIdUnion* child) {
  // "\"" program "\" " arguments, NUL included at most 256 bytes; a longer line is refused
  // before anything starts, so a cut command line never runs.
  std::string line;
  line.reserve(program.size() + arguments.size() + 3);
  line.append("\"").append(program).append("\" ").append(arguments);
  if (line.size() + 1 > PiAbProcess::maxCommandLine || line.find('\0') != std::string::npos) {
    return ope::result(OPE_INVALID, ERROR_INVALID_PARAMETER);
  }
  char buffer[PiAbProcess::maxCommandLine];
  std::memcpy(buffer, line.c_str(), line.size() + 1);

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, buffer, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &info)) {
    return ope::failed(ope::Failure::START, GetLastError());
  }
  _opeRet rc = ope::success();
  child->word[0] = info.dwProcessId;
  child->word[2] = flags & 4;
  if (flags & 4) {
    child->word[1] = ope::fromHandle(info.hProcess);
  } else {
    child->word[1] = 0;
    if (!CloseHandle(info.hProcess)) rc = ope::result(OPE_SYSTEM_FAILURE, GetLastError());
  }
  if (!CloseHandle(info.hThread)) rc = ope::result(OPE_SYSTEM_FAILURE, GetLastError());
  return rc;
}

_opeRet opeProcessWait(_opeIdUnion home, _opeIdUnion* child, unsigned int* exitCode) {
  if (child->word[1] == 0) return ope::result(OPE_INVALID, 0xFFFF);
  HANDLE process = ope::toHandle(child->word[1]);
  const DWORD waited = WaitForSingleObject(process, INFINITE);
  if (waited == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return ope::result(OPE_SYSTEM_FAILURE, GetLastError());
    // The low byte is the program's answer; when it reads as 0 or 1 but higher bits are set the
    // child did not end normally (a crash or a kill), which must never look like success.
    unsigned int low = code & 0xFF;
    if (low <= 1 && (code & ~0xFFu) != 0) low = 0xFF;
    if (exitCode != nullptr) *exitCode = low;
    if (!CloseHandle(process)) return ope::result(OPE_SYSTEM_FAILURE, GetLastError());
    ope::clear(child);
    return ope::success();
  }
  if (waited == WAIT_ABANDONED || waited == WAIT_TIMEOUT) {
    return ope::result(OPE_PROCESS_WAIT_FAILED, waited);
  }
  if (waited == WAIT_FAILED) return ope::result(OPE_INVALID, 0xFFFF);
  return ope::result(OPE_SYSTEM_FAILURE, 0);
}

_opeRet opeProcessKill(_opeIdUnion home, _opeIdUnion* child) {
  if (child->word[2] != 4) return ope::result(OPE_INVALID, 0);
  HANDLE process = ope::toHandle(child->word[1]);
  if (!TerminateProcess(process, 0)) {
    return ope::failed(ope::Failure::KILL, GetLastError());
  }
  if (!CloseHandle(process)) return ope::result(OPE_KILL_FAILED, GetLastError());
  ope::clear(child);
  return ope::success();
}
