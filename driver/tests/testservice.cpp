// A scripted service for the redirector's tests: opens "\\.\hvxsfrdr", registers slot 11
// with a packet and a data buffer from VirtualAlloc, sets the named event READY, and
// answers requests through the exchange control until told to stop.
//   hvxsfrdr_testservice serve READY     answer by the script below
//   hvxsfrdr_testservice stranger READY  (another process) try to exchange on and unregister
//                                        slot 11; exit 0 when both are refused
// Script of "serve", by the first byte of a host request's input:
//   'E' echo: output = u32 Sequence, u32 SID length, then the input; 'U' answer without a
//   status; 'B' claim more bytes than the data buffer holds; 'X' unregister without an
//   answer and end; 'D' end at once without an answer. STOP ends the loop after its answer.
// Exit codes: 0 done, 2 bad usage, 3 the device cannot be opened, 4 registration failed,
// 5 an exchange failed, 6 the unregister reply is wrong, 7 a stranger was not refused.
#include <cstdio>
#include <cstring>
#include <string>

#include <hvxbyteorder.h>
#include <rdrshare.h>
#include <windows.h>

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;

constexpr DWORD kHeaderLength = 0x1000;
constexpr DWORD kDataLength = 0x10000;

HANDLE openDevice() {
  return CreateFileA("\\\\.\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

void signal(const char* name) {
  HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (e) {
    SetEvent(e);
    CloseHandle(e);
  }
}

int stranger(const char* ready) {
  HANDLE device = openDevice();
  if (device == INVALID_HANDLE_VALUE) return 3;
  auto* h = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kHeaderLength, MEM_COMMIT, PAGE_READWRITE));
  bo::putLe32(h, hdr::SlotHandle, hvx::rdr::slotHandle(hvx::rdr::SERVICE_SLOT_MAIN));
  DWORD n = 0;
  bool exchanged =
      DeviceIoControl(device, hvx::rdr::IOCTL_RDR_EXCHANGE, h, kHeaderLength, h, kHeaderLength, &n, nullptr);
  DWORD exchangeError = GetLastError();
  std::uint8_t in[4], out[20];
  bo::putLe32(in, 0, hvx::rdr::slotHandle(hvx::rdr::SERVICE_SLOT_MAIN));
  bool unregistered =
      DeviceIoControl(device, hvx::rdr::IOCTL_RDR_UNREGISTER_SLOT, in, sizeof in, out, sizeof out, &n, nullptr);
  DWORD unregisterError = GetLastError();
  signal(ready);
  CloseHandle(device);
  bool refused =
      !exchanged && exchangeError == ERROR_ACCESS_DENIED && !unregistered && unregisterError == ERROR_ACCESS_DENIED;
  return refused ? 0 : 7;
}

// Answers one device control by the script; false ends the loop.
bool answerDeviceControl(HANDLE device, std::uint8_t* h, std::uint8_t* data, int* exitCode) {
  std::uint32_t code = bo::getLe32(h, hdr::DcControlCode);
  std::uint32_t input = bo::getLe32(h, hdr::DcInputLength);
  if (code == hvx::rdr::IOCTL_RDR_STOP_SERVICE) {
    bo::putLe32(h, hdr::Status, 0);
    return false;
  }
  if (code == hvx::rdr::IOCTL_RDR_QUERY_PATH) {
    bo::putLe32(data, 0, bo::getLe32(data, 0));  // accept the whole name
    bo::putLe32(h, hdr::Status, 0);
    bo::putLe32(h, hdr::Information, 4);
    return true;
  }
  if (code != hvx::rdr::IOCTL_RDR_HOST_IOCTL || input == 0) {
    bo::putLe32(h, hdr::Status, 0);
    return true;
  }
  switch (data[0]) {
    case 'U': return true;
    case 'B':
      bo::putLe32(h, hdr::Status, 0);
      bo::putLe32(h, hdr::Information, 0x20000);
      return true;
    case 'D': ExitProcess(0); return false;
    case 'X': {
      std::uint8_t in[4], out[20];
      DWORD n = 0;
      bo::putLe32(in, 0, hvx::rdr::slotHandle(hvx::rdr::SERVICE_SLOT_MAIN));
      bool ok = DeviceIoControl(device, hvx::rdr::IOCTL_RDR_UNREGISTER_SLOT, in, 4, out, 20, &n, nullptr);
      *exitCode = ok && n == 20 && bo::getLe32(out, 0) == 11 && bo::getLe32(out, 8) == kDataLength &&
                          bo::getLe32(out, 16) == kHeaderLength
                      ? 0
                      : 6;
      return false;
    }
    default: {
      std::memmove(data + 8, data, input);
      bo::putLe32(data, 0, bo::getLe32(h, hdr::Sequence));
      bo::putLe32(data, 4, bo::getLe32(h, hdr::DcSidLength));
      bo::putLe32(h, hdr::Status, 0);
      bo::putLe32(h, hdr::Information, 8 + input);
      return true;
    }
  }
}

int serve(const char* ready) {
  HANDLE device = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 60 && device == INVALID_HANDLE_VALUE; ++i) {
    device = openDevice();
    if (device == INVALID_HANDLE_VALUE) Sleep(100);
  }
  if (device == INVALID_HANDLE_VALUE) return 3;
  auto* h = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kHeaderLength, MEM_COMMIT, PAGE_READWRITE));
  auto* data = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kDataLength, MEM_COMMIT, PAGE_READWRITE));
  auto* request = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), 0, 32));
  if (!h || !data || !request) return 4;
  namespace rq = hvx::rdr::registerRequest;
  bo::putLe32(request, rq::Version, 1);
  bo::putLe32(request, rq::Slot, hvx::rdr::SERVICE_SLOT_MAIN);
  bo::putLe32(request, rq::DataBuffer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)));
  bo::putLe32(request, rq::DataLength, kDataLength);
  bo::putLe32(request, rq::HeaderBuffer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)));
  bo::putLe32(request, rq::HeaderLength, kHeaderLength);
  DWORD n = 0;
  if (!DeviceIoControl(device, hvx::rdr::IOCTL_RDR_REGISTER_SLOT, request, rq::Length, request + rq::Length, 8, &n,
                       nullptr) ||
      bo::getLe32(request + rq::Length, 4) != hvx::rdr::slotHandle(11))
    return 4;
  signal(ready);
  int exitCode = 0;
  for (;;) {
    bo::putLe32(h, hdr::SlotHandle, hvx::rdr::slotHandle(hvx::rdr::SERVICE_SLOT_MAIN));
    if (!DeviceIoControl(device, hvx::rdr::IOCTL_RDR_EXCHANGE, h, kHeaderLength, h, kHeaderLength, &n, nullptr))
      return 5;
    bool more = true;
    if (h[hdr::MajorFunction] == hvx::rdr::kMajorDeviceControl)
      more = answerDeviceControl(device, h, data, &exitCode);
    else
      bo::putLe32(h, hdr::Status, 0xC0000002);  // families this script does not serve
    if (!more) break;
  }
  CloseHandle(device);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hvxsfrdr_testservice serve|stranger READY-EVENT\n");
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "serve") return serve(argv[2]);
  if (mode == "stranger") return stranger(argv[2]);
  return 2;
}
