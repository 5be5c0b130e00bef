// The VxD stand-in and the provider test fixture.
#include "fakevxd.h"

#include <hvxarena.h>
#include <hvxbyteorder.h>

#include <algorithm>
#include <cstring>

#include "hostsystems.h"
#include "npentries95.h"
#include "nps.h"

namespace np9test {

namespace bo = hvx::byteorder;

namespace {

// Attaches the thread to this process's own arena while it lives, so u32 addresses resolve.
class OwnArena {
 public:
  OwnArena()
      : map_{hvx::win32::arenaBase(), hvx::win32::arenaSize(),
             reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(hvx::win32::arenaBase()))},
        previous_(hvx::win32::attachArena(&map_)) {}
  ~OwnArena() { hvx::win32::attachArena(previous_); }
  OwnArena(const OwnArena&) = delete;
  OwnArena& operator=(const OwnArena&) = delete;

 private:
  hvx::win32::ArenaMap map_;
  const hvx::win32::ArenaMap* previous_;
};

std::vector<std::uint8_t> arenaBytes(std::uint32_t address, std::uint32_t length) {
  OwnArena arena;
  const auto* p = static_cast<const std::uint8_t*>(hvx::win32::resolveAddress32(address, length));
  return p ? std::vector<std::uint8_t>(p, p + length) : std::vector<std::uint8_t>();
}

// A connection answer: the UTF-16 name and its terminator, or the buffer filled without one.
void answerName(const std::u16string& name, bool unterminated, void* out, DWORD outLength) {
  auto* b = static_cast<std::uint8_t*>(out);
  std::memset(b, 0, outLength);
  if (name.empty()) return;
  if (unterminated) {
    for (DWORD i = 0; i + 1 < outLength; i += 2) bo::putLe16(b, i, name[(i / 2) % name.size()]);
    return;
  }
  for (std::size_t i = 0; i < name.size() && 2 * i + 3 < outLength; ++i) bo::putLe16(b, 2 * i, name[i]);
}

bool inArena(const void* p, DWORD length) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  if (address > 0xFFFFFFFFu) return false;
  OwnArena arena;
  return hvx::win32::resolveAddress32(static_cast<std::uint32_t>(address), length) == p;
}

}  // namespace

std::string arenaText(std::uint32_t address, std::uint32_t limit) {
  std::string text;
  OwnArena arena;
  for (std::uint32_t i = 0; i < limit; ++i) {
    const auto* c = static_cast<const char*>(hvx::win32::resolveAddress32(address + i, 1));
    if (c == nullptr || *c == '\0') break;
    text += *c;
  }
  return text;
}

HANDLE FakeVxd::open() {
  if (openFails) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(kHandle);
}

BOOL FakeVxd::control(HANDLE device, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                      DWORD* returned) {
  VxdCall call;
  call.code = code;
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  if (bytes != nullptr) call.input.assign(bytes, bytes + inLength);
  // As the kernel passes them: method-neither buffers by address, so only from the arena.
  const bool neither = (code & 3) == 3;
  const bool reachable =
      !neither || ((in == nullptr || inArena(in, inLength)) && (out == nullptr || inArena(out, outLength)));
  const bool fails = failing.count(code) != 0 || device != reinterpret_cast<HANDLE>(kHandle) || !reachable;
  if (code == hvx::vxd::VXD_RDR_ADD_CONNECTION && inLength >= 16) {
    call.block = arenaBytes(bo::getLe32(bytes, 0), 52);
    if (!call.block.empty()) {
      call.localName.assign(reinterpret_cast<const char*>(call.block.data()),
                            strnlen(reinterpret_cast<const char*>(call.block.data()), 10));
      call.remoteName = arenaText(bo::getLe32(call.block.data(), 0x0A));
    }
  } else if (code == hvx::vxd::VXD_RDR_CANCEL_CONNECTION && inLength >= 16) {
    call.localName = arenaText(bo::getLe32(bytes, 0));
  } else if ((code == hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION || code == hvx::vxd::VXD_RDR_GET_PRINTER_CONNECTION) &&
             inLength >= 4) {
    call.number = bo::getLe32(bytes, 0);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  if (returned != nullptr) *returned = 0;
  if (fails) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  switch (code) {
    case hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION:
    case hvx::vxd::VXD_RDR_GET_PRINTER_CONNECTION: {
      // The printer query names the port as number - 1.
      const bool drive = code == hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION;
      std::lock_guard<std::mutex> lock(mutex_);
      auto& table = drive ? drives : ports;
      auto it = table.find(drive ? call.number : call.number + 1);
      answerName(it == table.end() ? std::u16string() : it->second, unterminatedAnswers, out, outLength);
      if (returned != nullptr) *returned = outLength;
      return TRUE;
    }
    case hvx::vxd::VXD_RDR_ADD_CONNECTION:
    case hvx::vxd::VXD_RDR_CANCEL_CONNECTION: {
      const bool add = code == hvx::vxd::VXD_RDR_ADD_CONNECTION;
      const std::uint32_t answer = add ? addAnswer : cancelAnswer;
      if (out == nullptr || outLength < 4) return FALSE;
      bo::putLe32(out, 0, answer);
      if (returned != nullptr) *returned = 4;
      // What the VxD keeps of a drive it connected or cancelled.
      if (answer == 0 && call.localName.size() == 2 && call.localName[1] == ':') {
        const std::uint32_t number = static_cast<std::uint32_t>(std::toupper(call.localName[0]) - 'A' + 1);
        std::lock_guard<std::mutex> lock(mutex_);
        if (add) {
          drives[number] = std::u16string(call.remoteName.begin(), call.remoteName.end());
        } else {
          drives.erase(number);
        }
      }
      return TRUE;
    }
    default: return TRUE;
  }
}

void FakeVxd::sleep(DWORD milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  slept_ += milliseconds;
}

void FakeVxd::connect(std::uint32_t drive, const std::u16string& remoteName) {
  std::lock_guard<std::mutex> lock(mutex_);
  drives[drive] = remoteName;
}

std::size_t FakeVxd::connectedDrives() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return drives.size();
}

std::vector<VxdCall> FakeVxd::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<VxdCall> FakeVxd::callsOf(DWORD code) const {
  std::vector<VxdCall> found;
  for (const VxdCall& c : calls())
    if (c.code == code) found.push_back(c);
  return found;
}

std::vector<DWORD> FakeVxd::codes() const {
  std::vector<DWORD> found;
  for (const VxdCall& c : calls()) found.push_back(c.code);
  return found;
}

DWORD FakeVxd::slept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slept_;
}

ProviderDetached::ProviderDetached() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }

void ProviderTest95::SetUp() {
  ready_ = CreateEventA(nullptr, TRUE, TRUE, hvx::np::kServiceReadyEvent);
  ASSERT_NE(ready_, nullptr);
  hvx::np9::setVxdPort(&fake_);
  hvx::np9::resetVxdHandle();
  ASSERT_TRUE(hvx::np9::openVxd());
  reload();
}

void ProviderTest95::TearDown() {
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  hvx::np9::setVxdPort(nullptr);
  hvx::np9::resetVxdHandle();
  if (ready_) CloseHandle(ready_);
}

void ProviderTest95::reload() {
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  hvx::mpr::ProviderLoading loading(kProviderName);
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace np9test
