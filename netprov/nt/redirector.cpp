// The driver handle and the control calls into the redirector.
#include "redirector.h"

#include <hvxbyteorder.h>
#include <ntstatus.h>
#include <rdrshare.h>

#include <atomic>

namespace hvx::npn {

namespace {

namespace bo = hvx::byteorder;
namespace cq = hvx::rdr::connectionQuery;

constexpr ULONG kQueryBuffer = 540;
constexpr ACCESS_MASK kDriverAccess = 0xC0100080;

class NativePort : public RedirectorPort {
 public:
  NTSTATUS open(HANDLE* handle) override {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, hvx::rdr::kDeviceName);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &name;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io{};
    return NtOpenFile(handle, kDriverAccess, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE);
  }
  NTSTATUS control(HANDLE handle, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) override {
    IO_STATUS_BLOCK io{};
    return NtFsControlFile(handle, nullptr, nullptr, nullptr, &io, code, const_cast<void*>(in), inLength, out,
                           outLength);
  }
  void sleep(DWORD milliseconds) override { Sleep(milliseconds); }
};

NativePort nativePort;
std::atomic<RedirectorPort*> current{&nativePort};

// 0 before the first open, the handle, or -1 after a failed open.
const HANDLE kFailed = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
std::atomic<HANDLE> driverHandle{nullptr};

}  // namespace

RedirectorPort& port() { return *current.load(); }

void setRedirectorPort(RedirectorPort* replacement) { current.store(replacement ? replacement : &nativePort); }

void resetDriverHandle() { driverHandle.store(nullptr); }

bool driverOpen() {
  HANDLE h = driverHandle.load();
  return h != nullptr && h != kFailed;
}

bool openDriver() {
  if (driverOpen()) return true;
  HANDLE h = nullptr;
  NTSTATUS s = port().open(&h);
  if (s != STATUS_SUCCESS) {
    driverHandle.store(kFailed);
    return false;
  }
  HANDLE expected = driverHandle.load();
  // Two first calls may both open the driver; the one that loses closes its handle.
  if ((expected == nullptr || expected == kFailed) && driverHandle.compare_exchange_strong(expected, h)) return true;
  NtClose(h);
  return true;
}

bool ensureDriver() { return driverOpen() || openDriver(); }

bool waitForDriver(int tries, DWORD sleepMs) {
  for (int i = 0; i < tries && !driverOpen(); ++i) {
    if (openDriver()) break;
    port().sleep(sleepMs);
  }
  return driverOpen();
}

NTSTATUS deleteConnection(np::DeviceKind kind, std::uint32_t number, bool force) {
  namespace cd = hvx::rdr::connectionDelete;
  std::uint8_t record[cd::Length] = {};
  bo::putLe32(record, cd::Kind, static_cast<std::uint32_t>(kind));
  bo::putLe32(record, cd::Number, number);
  bo::putLe32(record, cd::Force, force ? 1 : 0);
  return fsControl(hvx::rdr::FSCTL_RDR_DELETE_CONNECTION, record, sizeof record, nullptr, 0);
}

NTSTATUS fsControl(ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) {
  if (!ensureDriver()) return STATUS_UNSUCCESSFUL;
  return port().control(driverHandle.load(), code, in, inLength, out, outLength);
}

NTSTATUS queryConnection(np::DeviceKind kind, std::uint32_t number, std::u16string& remoteName) {
  remoteName.clear();
  std::vector<std::uint8_t> buffer(kQueryBuffer, 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::fill(buffer.begin(), buffer.end(), 0);
    bo::putLe32(buffer.data(), cq::Version, 1);
    bo::putLe32(buffer.data(), cq::Kind, static_cast<std::uint32_t>(kind));
    bo::putLe32(buffer.data(), cq::Number, number);
    const ULONG size = static_cast<ULONG>(buffer.size());
    NTSTATUS s = fsControl(hvx::rdr::FSCTL_RDR_GET_CONNECTION, buffer.data(), size, buffer.data(), size);
    std::uint32_t nameLength = bo::getLe32(buffer.data(), cq::NameLength);
    if (s == STATUS_UNSUCCESSFUL && attempt == 0) {
      // The name did not fit: room for the length the driver gave, or for the longest path.
      if (nameLength == 0 || nameLength > hvx::rdr::kMaxConnectionPath + 4)
        nameLength = hvx::rdr::kMaxConnectionPath + 4;
      buffer.assign(16 + nameLength, 0);
      continue;
    }
    if (s != STATUS_SUCCESS) return s;
    if (nameLength < 2 || cq::Name + nameLength > size) return STATUS_SUCCESS;
    const std::size_t chars = nameLength / 2 - 1;  // without the terminator
    remoteName.resize(chars);
    for (std::size_t i = 0; i < chars; ++i) remoteName[i] = bo::getLe16(buffer.data(), cq::Name + 2 * i);
    while (!remoteName.empty() && remoteName.back() == 0) remoteName.pop_back();
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

}  // namespace hvx::npn
