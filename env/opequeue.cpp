// Back end of PiAbQueue: a mailslot read by its creator, written by any process of the world,
// whose 20-byte messages carry a shared memory block with them.
#include "opeback.h"

namespace {

constexpr DWORD messageSize = 20;

_opeRet mapMailslot(DWORD error) { return ope::failed(ope::Failure::MAILSLOT, error); }
_opeRet mapTransfer(DWORD error) { return ope::failed(ope::Failure::TRANSFER, error); }

bool names(_opeIdUnion home, const char* name, std::string& slot, std::string& owner, DWORD& error) {
  return ope::systemName(slot, error, home, "\\\\.\\mailslot\\ope\\", "\\", name, false) &&
         ope::systemName(owner, error, home, "@ope@queue@owner@", "@", name, false);
}

// Closes what the queue record holds, every step even after one failed; the first failure is
// the result and every word is cleared, so no handle is closed twice.
_opeRet release(_opeIdUnion* queue, bool withMailslot) {
  _opeRet rc = ope::success();
  auto note = [&rc](_opeRet r) {
    if (rc.ok() && !r.ok()) rc = r;
  };
  if (withMailslot && queue->word[0] != 0) {
    if (!CloseHandle(ope::toHandle(queue->word[0]))) note(mapTransfer(GetLastError()));
    queue->word[0] = 0;
  }
  if (queue->word[1] != 0) {
    if (!CloseHandle(ope::toHandle(queue->word[1]))) note(mapTransfer(GetLastError()));
    queue->word[1] = 0;
  }
  if (queue->word[3] != 0) {
    if (!UnmapViewOfFile(ope::viewAt(queue->word[3]))) note(ope::failed(ope::Failure::UNMAP, GetLastError()));
    queue->word[3] = 0;
  }
  if (queue->word[2] != 0) {
    if (!CloseHandle(ope::toHandle(queue->word[2]))) {
      note(ope::result(OPE_SYSTEM_FAILURE, GetLastError()));
    }
    queue->word[2] = 0;
  }
  queue->word[4] = 0;
  return rc;
}

}  // namespace

_opeRet opeQueueCreate(_opeIdUnion home, const char* name, _opeIdUnion* queue, _opeIdUnion* owner) {
  ope::clear(queue);
  std::string slotName;
  std::string ownerName;
  DWORD error = 0;
  if (!names(home, name, slotName, ownerName, error)) return mapMailslot(error);
  ope::Security security;
  if (!security.ok()) return ope::result(OPE_SYSTEM_FAILURE, security.error());

  HANDLE slot = CreateMailslotA(slotName.c_str(), messageSize, 0, security.attributes());
  if (slot == INVALID_HANDLE_VALUE || slot == nullptr) return mapMailslot(GetLastError());
  HANDLE writer = CreateFileA(slotName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (writer == INVALID_HANDLE_VALUE || writer == nullptr) {
    error = GetLastError();
    CloseHandle(slot);
    return mapMailslot(error);
  }
  SetLastError(0);
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, security.attributes(), PAGE_READWRITE, 0, 4, ownerName.c_str());
  error = GetLastError();
  if (mapping == nullptr || error == ERROR_ALREADY_EXISTS) {
    if (mapping != nullptr) CloseHandle(mapping);
    CloseHandle(writer);
    CloseHandle(slot);
    return ope::failed(ope::Failure::MAPPING_CREATE, error);
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    error = GetLastError();
    CloseHandle(mapping);
    CloseHandle(writer);
    CloseHandle(slot);
    return ope::result(OPE_SYSTEM_FAILURE, error);
  }
  hvx::byteorder::putLe32(static_cast<unsigned char*>(view), 0, home.word[0]);
  queue->word[0] = ope::fromHandle(slot);
  queue->word[1] = ope::fromHandle(writer);
  queue->word[2] = ope::fromHandle(mapping);
  queue->word[3] = ope::fromAddress(view);
  queue->word[4] = home.word[0];
  *owner = home;
  return ope::success();
}

_opeRet opeQueueOpen(_opeIdUnion home, const char* name, _opeIdUnion* queue, _opeIdUnion* owner) {
  ope::clear(queue);
  std::string slotName;
  std::string ownerName;
  DWORD error = 0;
  if (!names(home, name, slotName, ownerName, error)) return mapMailslot(error);
  HANDLE writer = CreateFileA(slotName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (writer == INVALID_HANDLE_VALUE || writer == nullptr) return mapMailslot(GetLastError());
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, ownerName.c_str());
  if (mapping == nullptr) {
    error = GetLastError();
    CloseHandle(writer);
    return ope::failed(ope::Failure::OWNER_OPEN, error);
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) {
    error = GetLastError();
    CloseHandle(mapping);
    CloseHandle(writer);
    return ope::result(OPE_SYSTEM_FAILURE, error);
  }
  const std::uint32_t ownerId = hvx::byteorder::getLe32(static_cast<const unsigned char*>(view));
  queue->word[1] = ope::fromHandle(writer);
  queue->word[2] = ope::fromHandle(mapping);
  queue->word[3] = ope::fromAddress(view);
  queue->word[4] = ownerId;
  ope::clear(owner);
  owner->word[0] = ownerId;
  return ope::success();
}

_opeRet opeQueueDestroy(_opeIdUnion home, const char* name, _opeIdUnion* queue) { return release(queue, true); }

_opeRet opeQueueClose(_opeIdUnion home, const char* name, _opeIdUnion* queue) { return release(queue, false); }

_opeRet opeQueueRead(_opeIdUnion home, const char* name, _opeIdUnion* queue, _opeHandle* block, long* value1,
                     long* value2, std::uint32_t waitFlag) {
  auto empty = [&] {
    block->mapping = 0;
    block->address = 0;
    block->size = 0;
    if (value1 != nullptr) *value1 = 0;
    if (value2 != nullptr) *value2 = 0;
  };
  HANDLE slot = ope::toHandle(queue->word[0]);
  if (queue->word[0] == 0) return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  if (!SetMailslotInfo(slot, (waitFlag & 1) ? MAILSLOT_WAIT_FOREVER : 0)) {
    return ope::failed(ope::Failure::READ_TIMEOUT, GetLastError());
  }
  unsigned char message[messageSize] = {};
  DWORD got = 0;
  HANDLE arrived = nullptr;
  if (!hvx::win32::readMailslotWithMapping(slot, message, messageSize, &got, &arrived)) {
    const DWORD error = GetLastError();
    empty();
    if (error == ERROR_SEM_TIMEOUT) return ope::result(OPE_QUEUE_EMPTY, error);
    return mapTransfer(error);
  }
  if (got != messageSize) {
    // Nothing, or a message of another shape: nothing is taken from it.
    if (arrived != nullptr) CloseHandle(arrived);
    empty();
    if (got == 0) return ope::result(OPE_QUEUE_EMPTY, 0);
    return ope::result(OPE_SYSTEM_FAILURE, ERROR_INVALID_DATA);
  }
  // Only the mapping that travelled with the message is used, never a handle number that the
  // message claims to be valid here.
  if (arrived == nullptr) {
    empty();
    return ope::result(OPE_SYSTEM_FAILURE, ERROR_INVALID_HANDLE);
  }
  void* view = MapViewOfFile(arrived, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(arrived);
    empty();
    return ope::result(OPE_SYSTEM_FAILURE, error);
  }
  // The handle that the sender duplicated into this process names the same memory; it is
  // closed when it really is that mapping, so reading messages leaks no handles.
  const std::uint32_t claimed = hvx::byteorder::getLe32(message);
  if (claimed != 0 && claimed != ope::fromHandle(arrived) && ope::sameObject(ope::toHandle(claimed), arrived)) {
    CloseHandle(ope::toHandle(claimed));
  }
  const std::uint64_t real = hvx::win32::mappingSize(arrived);
  std::uint32_t size = hvx::byteorder::getLe32(message, 8);
  if (size > real) size = static_cast<std::uint32_t>(real);
  block->mapping = ope::fromHandle(arrived);
  block->duplicate = 0;
  block->address = ope::fromAddress(view);
  block->size = size;
  if (value1 != nullptr) *value1 = static_cast<std::int32_t>(hvx::byteorder::getLe32(message, 12));
  if (value2 != nullptr) *value2 = static_cast<std::int32_t>(hvx::byteorder::getLe32(message, 16));
  return ope::success();
}

_opeRet opeQueueWrite(_opeIdUnion home, const char* name, _opeIdUnion* queue, const _opeHandle& block, long value1,
                      long value2) {
  unsigned char message[messageSize];
  hvx::byteorder::putLe32(message, 0, block.duplicate);
  hvx::byteorder::putLe32(message, 4, block.address);
  hvx::byteorder::putLe32(message, 8, block.size);
  hvx::byteorder::putLe32(message, 12, static_cast<std::uint32_t>(value1));
  hvx::byteorder::putLe32(message, 16, static_cast<std::uint32_t>(value2));
  if (queue->word[1] == 0) return ope::result(OPE_INVALID, ERROR_INVALID_HANDLE);
  // The block travels with the message only when it was given to the owner (assign).
  HANDLE mapping = block.duplicate != 0 ? ope::toHandle(block.mapping) : nullptr;
  DWORD written = 0;
  if (!hvx::win32::writeMailslotWithMapping(ope::toHandle(queue->word[1]), message, messageSize, &written, mapping)) {
    return mapTransfer(GetLastError());
  }
  if (written != messageSize) return ope::result(OPE_SYSTEM_FAILURE, ERROR_WRITE_FAULT);
  return ope::success();
}
