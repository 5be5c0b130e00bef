// Processes and threads: CreateProcessA with the Windows command-line rules, OpenProcess,
// exit codes, TerminateProcess, and CreateThread with its waitable handle.
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cmdline.h"
#include "hvxroot.h"

extern char** environ;

namespace fs = std::filesystem;

namespace hvx::win32::detail {

namespace {

std::mutex childLock;
std::map<pid_t, std::weak_ptr<ProcessState>>& children() {
  static auto* m = new std::map<pid_t, std::weak_ptr<ProcessState>>;
  return *m;
}
// Ended children whose handles were all closed before they were reaped.
std::vector<pid_t>& orphans() {
  static auto* v = new std::vector<pid_t>;
  return *v;
}

void reapOrphans() {
  std::lock_guard<std::mutex> g(childLock);
  auto& o = orphans();
  o.erase(std::remove_if(o.begin(), o.end(),
                         [](pid_t pid) {
                           int status = 0;
                           pid_t r = waitpid(pid, &status, WNOHANG);
                           return r != 0;
                         }),
          o.end());
}

DWORD exitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    switch (WTERMSIG(status)) {
      case SIGSEGV:
      case SIGBUS: return 0xC0000005u;
      case SIGILL: return 0xC000001Du;
      case SIGFPE: return 0xC0000094u;
      case SIGABRT: return 3u;
      case SIGINT:
      case SIGTERM: return 0xC000013Au;
      default: return 0xC0000000u + static_cast<DWORD>(WTERMSIG(status));
    }
  }
  return 0xC0000000u;
}

struct StateReleaser {
  void operator()(ProcessState* s) const {
    if (s->child) {
      std::lock_guard<std::mutex> g(childLock);
      if (!s->ended) orphans().push_back(s->pid);
      auto it = children().find(s->pid);
      if (it != children().end() && it->second.expired()) children().erase(it);
    }
    delete s;
  }
};

bool isExecutable(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program of this workstation that a Windows program name stands for.
bool resolveProgram(const std::string& program, std::string& path) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos && program.find('\\') == std::string::npos) {
    path = program;
    return isExecutable(path);
  }
  std::string base = program;
  auto sep = base.find_last_of("\\/:");
  if (sep != std::string::npos) base = base.substr(sep + 1);
  if (base.size() > 4 && equalNoCase(std::string_view(base).substr(base.size() - 4), ".exe")) {
    base.resize(base.size() - 4);
  }
  if (base.empty()) return false;
  // Windows names do not depend on case; our programs have lower-case names.
  for (const std::string& name : {base, lowerAscii(base)}) {
    fs::path candidate = hvx::programDir() / name;
    if (isExecutable(candidate)) {
      path = candidate.string();
      return true;
    }
  }
  base = lowerAscii(base);
  if (const char* env = getenv("PATH")) {
    std::string dirs = env;
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
      std::size_t end = dirs.find(':', pos);
      if (end == std::string::npos) end = dirs.size();
      std::string dir = dirs.substr(pos, end - pos);
      if (!dir.empty() && isExecutable(fs::path(dir) / base)) {
        path = (fs::path(dir) / base).string();
        return true;
      }
      pos = end + 1;
    }
  }
  return false;
}

std::shared_ptr<ProcessState> newState(pid_t pid, std::uint64_t start, bool child) {
  std::shared_ptr<ProcessState> s(new ProcessState, StateReleaser{});
  s->pid = pid;
  s->startTime = start;
  s->child = child;
  return s;
}

}  // namespace

bool ProcessState::poll() {
  std::lock_guard<std::mutex> g(lock);
  if (ended) return true;
  if (child) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return false;
    ended = true;
    exitCode = terminated ? terminateCode : (r > 0 ? exitCodeOf(status) : 0xC0000000u);
    return true;
  }
  if (pid == getpid() || processAlive(pid, startTime)) return false;
  ended = true;
  exitCode = terminated ? terminateCode : STILL_ACTIVE;  // not ours: its exit code is unknown
  return true;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

namespace {

DWORD WINAPI threadTrampoline(std::shared_ptr<ThreadState> state);

void* threadMain(void* arg) {
  auto* holder = static_cast<std::shared_ptr<ThreadState>*>(arg);
  std::shared_ptr<ThreadState> state = std::move(*holder);
  delete holder;
  threadTrampoline(state);
  return nullptr;
}

DWORD WINAPI threadTrampoline(std::shared_ptr<ThreadState> state) {
  struct Finish {
    ThreadState* s;
    ~Finish() {
      {
        std::lock_guard<std::mutex> g(s->endLock);
        s->done.store(1);
      }
      localGeneration().fetch_add(1);
      futexWakeAll(&localGeneration());
      futexWakeAll(&s->done);
    }
  } finish{state.get()};
  setCurrentThreadState(state.get());
  state->tid.store(currentTid());
  DWORD code = state->start(state->parameter);
  state->exitCode.store(code);
  return code;
}

}  // namespace

extern "C" {

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (processInformation == nullptr || (applicationName == nullptr && commandLine == nullptr)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (creationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS) ||
      (startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES))) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  reapOrphans();
  std::string line = commandLine ? commandLine : "";
  std::vector<std::string> args = splitCommandLine(line);
  std::string program = applicationName ? std::string(applicationName) : (args.empty() ? "" : args.front());
  if (args.empty()) args.push_back(program);
  std::string path;
  if (!resolveProgram(program, path)) {
    setError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (access(path.c_str(), X_OK) != 0) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  std::vector<char*> envp;
  if (environment) {
    for (const char* p = static_cast<const char*>(environment); *p; p += std::strlen(p) + 1) envStrings.emplace_back(p);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  if (creationFlags & DETACHED_PROCESS) {
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  std::string dir;
  if (currentDirectory && *currentDirectory) {
    dir = hostPath(currentDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    setError(rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : rc == ENOENT && !dir.empty() ? ERROR_DIRECTORY : errnoToWin32(rc));
    return FALSE;
  }
  std::uint64_t start = processStartTime(pid);
  auto state = newState(pid, start, true);
  {
    std::lock_guard<std::mutex> g(childLock);
    children()[pid] = state;
  }
  processInformation->hProcess = insertHandle(std::make_shared<ProcessObject>(state));
  // The thread handle stands for the child's first thread: it ends with the process.
  processInformation->hThread = insertHandle(std::make_shared<ProcessObject>(state));
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  pid_t pid = static_cast<pid_t>(processId);
  std::shared_ptr<ProcessState> state;
  {
    std::lock_guard<std::mutex> g(childLock);
    auto it = children().find(pid);
    if (it != children().end()) state = it->second.lock();
  }
  if (!state) {
    std::uint64_t start = processStartTime(pid);
    if (pid <= 0 || start == 0) {
      setError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    state = newState(pid, start, false);
  }
  DWORD access = (desiredAccess & GENERIC_ALL) ? PROCESS_ALL_ACCESS : desiredAccess;
  if (access == 0) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return insertHandle(std::make_shared<ProcessObject>(state, access));
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (exitCode == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (handleValue(process) == kCurrentProcessValue) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto p = lookupAs<ProcessObject>(process, Kind::Process);
  if (!p) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  p->state->poll();
  std::lock_guard<std::mutex> g(p->state->lock);
  if (p->state->ended && !p->state->child && !p->state->terminated) {
    setError(ERROR_NOT_SUPPORTED);  // another program's child: its exit code is not known here
    return FALSE;
  }
  *exitCode = p->state->exitCode;
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (handleValue(process) == kCurrentProcessValue) _exit(static_cast<int>(exitCode & 0xFF));
  auto p = lookupAs<ProcessObject>(process, Kind::Process);
  if (!p) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (p->state->poll()) {
    setError(ERROR_ACCESS_DENIED);  // it has already ended
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(p->state->lock);
    p->state->terminated = true;
    p->state->terminateCode = exitCode;
  }
  if (kill(p->state->pid, SIGKILL) != 0) {
    std::lock_guard<std::mutex> g(p->state->lock);
    p->state->terminated = false;
    setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE process) {
  if (handleValue(process) == kCurrentProcessValue) return static_cast<DWORD>(getpid());
  auto p = lookupAs<ProcessObject>(process, Kind::Process);
  if (!p) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(p->state->pid);
}

void WINAPI ExitProcess(UINT exitCode) { std::exit(static_cast<int>(exitCode & 0xFF)); }

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (startAddress == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (creationFlags & CREATE_SUSPENDED) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->start = startAddress;
  state->parameter = parameter;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  std::size_t stack = std::max<std::size_t>(stackSize, 256 * 1024);
  pthread_attr_setstacksize(&attr, (stack + 4095) / 4096 * 4096);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* holder = new std::shared_ptr<ThreadState>(state);
  int rc = pthread_create(&state->thread, &attr, threadMain, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The id is the kernel's thread id, known once the thread runs.
  while (state->tid.load() == 0 && state->done.load() == 0) {
    sched_yield();
  }
  if (threadId) *threadId = static_cast<DWORD>(state->tid.load());
  return insertHandle(std::make_shared<ThreadObject>(state));
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (exitCode == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (handleValue(thread) == kCurrentThreadValue) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto t = lookupAs<ThreadObject>(thread, Kind::Thread);
  if (!t) {
    auto p = lookupAs<ProcessObject>(thread, Kind::Process);  // the first thread of a child
    if (p) return GetExitCodeProcess(thread, exitCode);
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->state->done.load() ? t->state->exitCode.load() : STILL_ACTIVE;
  return TRUE;
}

BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode) {
  auto t = lookupAs<ThreadObject>(thread, Kind::Thread);
  if (!t) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(t->state->endLock);
  if (t->state->done.load()) return TRUE;
  t->state->exitCode.store(exitCode);
  // The cancellation ends the thread at its next blocking system call; a wait or sleep of
  // this layer it is blocked in is woken to end it there.
  if (pthread_cancel(t->state->thread) != 0) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  wakeForTermination(*t->state);
  return TRUE;
}

}  // extern "C"
