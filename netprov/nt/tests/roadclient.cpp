// A separate process of the drive road's test: one WNet call or file operation per run,
// printing what it found and its Win32 result ("result N"); it exits with 0 on success, else 1.
//   roadclient map X: \\SYS   |  dir X:\  |  type X:\file  |  show X:  |  cancel X:
#include <fileapi.h>
#include <hvxtext.h>
#include <winnetwk.h>

#include <cstdio>
#include <string>

namespace {

std::u16string wide(const char* s) { return hvx::win32::utf16FromUtf8(s); }
std::string narrow(const char16_t* s) { return hvx::win32::utf8FromUtf16(s); }

int finish(DWORD code) {
  std::printf("result %u\n", code);
  return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: roadclient map|dir|type|show|cancel ARG [REMOTE]\n");
    return 87;
  }
  std::string op = argv[1];
  std::u16string arg = wide(argv[2]);
  if (op == "map" && argc == 4) {
    std::u16string remote = wide(argv[3]);
    NETRESOURCEW nr{};
    nr.dwType = RESOURCETYPE_DISK;
    nr.lpLocalName = arg.data();
    nr.lpRemoteName = remote.data();
    return finish(WNetAddConnection2W(&nr, nullptr, nullptr, 0));
  }
  if (op == "show") {
    char16_t remote[600];
    DWORD length = 600;
    DWORD r = WNetGetConnectionW(arg.c_str(), remote, &length);
    if (r == 0) std::printf("remote %s\n", narrow(remote).c_str());
    return finish(r);
  }
  if (op == "cancel") return finish(WNetCancelConnection2W(arg.c_str(), 0, FALSE));
  if (op == "dir") {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((arg + u"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return finish(GetLastError());
    do {
      std::printf("entry %s\n", narrow(data.cFileName).c_str());
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return finish(0);
  }
  if (op == "type") {
    HANDLE file =
        CreateFileW(arg.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return finish(GetLastError());
    char buffer[256];
    DWORD got = 0;
    BOOL ok = ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(file);
    buffer[got] = 0;
    if (ok) std::printf("data %s\n", buffer);
    return finish(error);
  }
  std::fprintf(stderr, "roadclient: unknown operation %s\n", op.c_str());
  return 87;
}
