// Back end of PiAbMemory: paging-file mappings that are allocated, attached, given away, freed.
#include "opeback.h"

namespace {

// Maps the whole mapping for writing and records it in the block; on failure the mapping is
// closed again.
_opeRet mapInto(HANDLE mapping, _opeHandle* block, void** address) {
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(mapping);
    return ope::result(OPE_SYSTEM_FAILURE, error);
  }
  block->mapping = ope::fromHandle(mapping);
  block->address = ope::fromAddress(view);
  if (address != nullptr) *address = view;
  return ope::success();
}

}  // namespace

namespace ope {

std::uint32_t mappingSize(HANDLE mapping) {
  const std::uint64_t size = hvx::win32::mappingSize(mapping);
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

}  // namespace ope

_opeRet opeMemoryAlloc(_opeIdUnion home, const char* name, _opeHandle* block, long size, void** address) {
  block->duplicate = 0;
  std::string full;
  DWORD error = 0;
  if (!ope::systemName(full, error, home, "@ope@shared@", "@", name, true)) {
    return ope::failed(ope::Failure::MEMORY_NAME, error);
  }
  if (size <= 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul) {
    return ope::result(OPE_INVALID, ERROR_INVALID_PARAMETER);
  }
  ope::Security security;
  if (!security.ok()) return ope::result(OPE_SYSTEM_FAILURE, security.error());
  SetLastError(0);
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security.attributes(), PAGE_READWRITE, 0,
                                      static_cast<DWORD>(size), full.empty() ? nullptr : full.c_str());
  error = GetLastError();
  if (mapping == nullptr) return ope::failed(ope::Failure::MAPPING_CREATE, error);
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    return ope::result(OPE_ALREADY_EXISTS, error);
  }
  const _opeRet rc = mapInto(mapping, block, address);
  if (rc.ok()) block->size = static_cast<std::uint32_t>(size);
  return rc;
}

_opeRet opeMemoryFree(_opeIdUnion home, const char* name, _opeHandle* block) {
  if (block->address != 0 && !UnmapViewOfFile(ope::viewAt(block->address))) {
    return ope::failed(ope::Failure::UNMAP, GetLastError());
  }
  block->address = 0;
  if (block->mapping != 0 && !CloseHandle(ope::toHandle(block->mapping))) {
    return ope::result(OPE_SYSTEM_FAILURE, GetLastError());
  }
  block->mapping = 0;
  return ope::success();
}

_opeRet opeMemoryAttach(_opeIdUnion home, const char* name, _opeHandle* block, void** address) {
  block->duplicate = 0;
  std::string full;
  DWORD error = 0;
  if (!ope::systemName(full, error, home, "@ope@shared@", "@", name, false)) {
    return ope::failed(ope::Failure::ATTACH_NAME, error);
  }
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, full.c_str());
  if (mapping == nullptr) {
    return ope::failed(ope::Failure::ATTACH_OPEN, GetLastError());
  }
  const _opeRet rc = mapInto(mapping, block, address);
  // The attacher learns the block's size from the mapping itself.
  if (rc.ok()) block->size = ope::mappingSize(mapping);
  return rc;
}

_opeRet opeMemoryGive(_opeIdUnion home, const char* name, _opeHandle* block, const _opeIdUnion& target) {
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, target.word[0]);
  if (process == nullptr) return ope::result(OPE_SYSTEM_FAILURE, GetLastError());
  HANDLE duplicate = nullptr;
  const BOOL done = DuplicateHandle(GetCurrentProcess(), ope::toHandle(block->mapping), process, &duplicate, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS);
  const DWORD error = done ? 0 : GetLastError();
  CloseHandle(process);
  if (!done) return ope::failed(ope::Failure::GIVE, error);
  block->duplicate = ope::fromHandle(duplicate);
  return ope::success();
}
