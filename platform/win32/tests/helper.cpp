// A second process for the cross-process tests of the Win32 layer. Each command does one
// thing through the Win32 calls and reports by its exit code (0 done, 1 failed).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "windows.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "hvxw32helper: %s failed, error %u\n", what, GetLastError());
  return 1;
}

// Waits (bounded) for a file that the test writes, and returns its first word.
bool readWord(const char* path, std::string& word) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path);
    if (in >> word) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The "window" command: what its window procedure records and answers.
const char* windowRecord = nullptr;
LRESULT windowAnswer = TRUE;

void record(const std::string& line) {
  std::ofstream out(windowRecord, std::ios::app);
  out << line << "\n";
}

LRESULT helperWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  char line[64];
  switch (message) {
    case WM_QUERYENDSESSION:
      std::snprintf(line, sizeof line, "query %lu %lx", static_cast<unsigned long>(wParam),
                    static_cast<unsigned long>(lParam));
      record(line);
      return windowAnswer;
    case WM_ENDSESSION:
      std::snprintf(line, sizeof line, "end %lu %lx", static_cast<unsigned long>(wParam),
                    static_cast<unsigned long>(lParam));
      record(line);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Makes a top-level window on a thread of its own, stays busy for the milliseconds, then
// runs the thread's message loop until WM_ENDSESSION ends the window (at most 30 s).
int runWindow(const char* recordPath, LRESULT answer, DWORD busyMs) {
  windowRecord = recordPath;
  windowAnswer = answer;
  WNDCLASSA wc{};
  wc.lpfnWndProc = helperWindowProc;
  wc.cbWndExtra = 4;
  wc.lpszClassName = "HelperWindowClass";
  if (!RegisterClassA(&wc)) return fail("RegisterClassA");
  std::atomic<int> result{1};
  std::atomic<bool> done{false};
  std::thread t([&] {
    HWND w = CreateWindowExA(0, "HelperWindowClass", "helper", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    if (!w) {
      fail("CreateWindowExA");
      done = true;
      return;
    }
    record("ready");
    Sleep(busyMs);
    record("looping");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    result = 0;
    done = true;
  });
  for (int i = 0; i < 3000 && !done; ++i) Sleep(10);
  if (!done) {
    std::fprintf(stderr, "hvxw32helper: the window was not ended in time\n");
    std::_Exit(3);
  }
  t.join();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];

  if (cmd == "argv") {
    // Writes the arguments it got, one per line, to the file named in HVX_HELPER_OUT.
    const char* out = std::getenv("HVX_HELPER_OUT");
    if (!out) return 2;
    std::ofstream f(out, std::ios::trunc);
    for (int i = 2; i < argc; ++i) f << argv[i] << "\n";
    return 0;
  }
  if (cmd == "window" && argc == 5) {
    return runWindow(argv[2], static_cast<LRESULT>(std::strtol(argv[3], nullptr, 0)),
                     static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
  }
  if (cmd == "exit" && argc == 3) return static_cast<int>(std::strtol(argv[2], nullptr, 0));
  if (cmd == "crash") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    return 1;
  }
  if (cmd == "sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (cmd == "event-set" && argc == 3) {
    HANDLE e = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, argv[2]);
    if (!e) return fail("OpenEventA");
    if (!SetEvent(e)) return fail("SetEvent");
    CloseHandle(e);
    return 0;
  }
  if (cmd == "event-wait" && argc == 4) {
    HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!e) return fail("OpenEventA");
    return WaitForSingleObject(e, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10))) == WAIT_OBJECT_0 ? 0 : 1;
  }
  if (cmd == "mutex-take-and-die" && argc == 4) {
    // Takes the mutex, tells the test, and ends without releasing it.
    HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, argv[2]);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!m || !ready) return fail("open");
    if (WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return fail("WaitForSingleObject");
    SetEvent(ready);
    _exit(7);
  }
  if (cmd == "sem-take-and-wait" && argc == 5) {
    // Takes one count of the semaphore, tells the test, and keeps it until the release event.
    HANDLE s = OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, argv[2]);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
    if (!s || !ready || !go) return fail("open");
    if (WaitForSingleObject(s, 5000) != WAIT_OBJECT_0) return fail("take");
    SetEvent(ready);
    if (WaitForSingleObject(go, 10000) != WAIT_OBJECT_0) return fail("wait");
    return ReleaseSemaphore(s, 1, nullptr) ? 0 : fail("ReleaseSemaphore");
  }
  if (cmd == "create-event-and-crash" && argc == 5) {
    // Creates a named event, tells the test, and crashes while holding it once told to.
    HANDLE e = CreateEventA(nullptr, TRUE, TRUE, argv[2]);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
    if (!e || !ready || !go) return fail("create");
    SetEvent(ready);
    if (WaitForSingleObject(go, 10000) != WAIT_OBJECT_0) return fail("wait");
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    return 1;
  }
  if (cmd == "map-write" && argc == 4) {
    HANDLE m = OpenFileMappingA(FILE_MAP_WRITE, FALSE, argv[2]);
    if (!m) return fail("OpenFileMappingA");
    char* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    if (!p) return fail("MapViewOfFile");
    std::strcpy(p, argv[3]);
    UnmapViewOfFile(p);
    CloseHandle(m);
    return 0;
  }
  if (cmd == "handle-check" && argc == 4) {
    // Reads a handle value from the file, then: an event must be signalled within 10 s,
    // a mapping must hold the text "shared".
    std::string word;
    if (!readWord(argv[2], word)) return fail("handle file");
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoul(word.c_str(), nullptr, 0)));
    if (std::strcmp(argv[3], "event") == 0) return WaitForSingleObject(h, 10000) == WAIT_OBJECT_0 ? 0 : 1;
    char* p = static_cast<char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
    if (!p) return fail("MapViewOfFile");
    int rc = std::strcmp(p, "shared") == 0 ? 0 : 1;
    UnmapViewOfFile(p);
    CloseHandle(h);
    return rc;
  }
  if (cmd == "mailslot-send" && argc == 4) {
    // Sends the text as a message with an unnamed mapping holding the same text.
    HANDLE slot =
        CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (slot == INVALID_HANDLE_VALUE) return fail("CreateFileA");
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    char* p = m ? static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    if (!p) return fail("mapping");
    std::strcpy(p, argv[3]);
    DWORD written = 0;
    BOOL ok =
        hvx::win32::writeMailslotWithMapping(slot, argv[3], static_cast<DWORD>(std::strlen(argv[3])), &written, m);
    UnmapViewOfFile(p);
    CloseHandle(m);  // the message keeps the memory for its reader
    CloseHandle(slot);
    return ok ? 0 : fail("writeMailslotWithMapping");
  }
  if (cmd == "reg-set" && argc == 5) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return fail("RegCreateKeyExA");
    }
    LONG rc = RegSetValueExA(key, argv[3], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                             static_cast<DWORD>(std::strlen(argv[4])));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (cmd == "reg-many" && argc == 5) {
    // Sets values <prefix>0 .. <prefix>n-1, each change on its own.
    int n = std::atoi(argv[4]);
    for (int i = 0; i < n; ++i) {
      HKEY key;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS) {
        return 1;
      }
      std::string name = argv[3] + std::to_string(i);
      LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1);
      RegCloseKey(key);
      if (rc != ERROR_SUCCESS) return 1;
    }
    return 0;
  }
  if (cmd == "reg-expect" && argc == 5) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    char buf[256] = {};
    DWORD size = sizeof buf - 1;
    LONG rc = RegQueryValueExA(key, argv[3], nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && std::string(buf, size) == argv[4] ? 0 : 1;
  }
  return 2;
}
