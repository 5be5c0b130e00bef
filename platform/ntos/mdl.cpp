// Memory descriptor lists: describing, probing and locking caller memory, mapping it for
// the kernel and into a user process (through a buffer in that process's arena), and the
// probes of caller buffers.
#include <cstring>

#include "internal.h"

namespace hvx::ntos::detail {
namespace {

constexpr CSHORT kWriteOperation = 0x0080;

// A mapping of an MDL's bytes into a user process: a transfer buffer of its arena.
struct UserMapping {
  PEPROCESS process;
  std::uint32_t address;  // the transfer buffer (user address)
  std::uint32_t userVa;   // what the mapping call returned
};

bool inKernelView(PEPROCESS p, const void* address, std::size_t length) {
  if (!p || !p->arena.kernel) return false;
  auto a = reinterpret_cast<std::uintptr_t>(address);
  auto base = reinterpret_cast<std::uintptr_t>(p->arena.kernel);
  return a >= base && length <= p->arena.size && a - base <= p->arena.size - length;
}

// The kernel's address of a user-mode buffer: a u32 arena address of the current process or
// a pointer into the kernel's view of its arena.
void* resolveCaller(const void* va, std::size_t length) {
  PEPROCESS p = currentUserProcess();
  if (isUserAddress(va)) {
    if (length > 0xFFFFFFFFu) return nullptr;
    return resolveUser(userAddress(va), static_cast<std::uint32_t>(length));
  }
  return inKernelView(p, va, length) ? const_cast<void*>(va) : nullptr;
}

void* systemAddress(PMDL mdl) {
  if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return mdl->MappedSystemVa;
  if (mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_PARTIAL)) {
    mdl->MappedSystemVa = mdl->LockedSystemVa;
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return mdl->MappedSystemVa;
  }
  return nullptr;
}

}  // namespace
}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN, PIRP irp) {
  auto* mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL), 0x206C644D));
  if (!mdl) return nullptr;
  MmInitializeMdl(mdl, virtualAddress, length);
  mdl->MdlFlags = MDL_ALLOCATED_FIXED_SIZE;
  if (irp) {
    if (!secondaryBuffer || !irp->MdlAddress) {
      irp->MdlAddress = mdl;
    } else {
      PMDL last = irp->MdlAddress;
      while (last->Next) last = last->Next;
      last->Next = mdl;
    }
  }
  return mdl;
}

VOID IoFreeMdl(PMDL mdl) {
  if (!mdl) return;
  if (mdl->UserMapping)
    MmUnmapLockedPages(
        reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(static_cast<UserMapping*>(mdl->UserMapping)->userVa)), mdl);
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) MmUnlockPages(mdl);
  ExFreePoolWithTag(mdl, 0x206C644D);
}

VOID MmInitializeMdl(PMDL mdl, PVOID baseVa, SIZE_T length) {
  mdl->Next = nullptr;
  mdl->Size = static_cast<CSHORT>(sizeof(MDL));
  mdl->MdlFlags = 0;
  mdl->Process = nullptr;
  mdl->MappedSystemVa = nullptr;
  mdl->StartVa = PAGE_ALIGN(baseVa);
  mdl->ByteOffset = BYTE_OFFSET(baseVa);
  mdl->ByteCount = static_cast<ULONG>(length);
  mdl->LockedSystemVa = nullptr;
  mdl->UserMapping = nullptr;
}

SIZE_T MmSizeOfMdl(PVOID, SIZE_T) { return sizeof(MDL); }

VOID MmPrepareMdlForReuse(PMDL mdl) {
  if (mdl->MdlFlags & MDL_PARTIAL) mdl->MdlFlags &= static_cast<CSHORT>(~MDL_MAPPED_TO_SYSTEM_VA);
}

VOID MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation) {
  PVOID va = MmGetMdlVirtualAddress(mdl);
  void* system = va;
  if (mode == UserMode) {
    system = resolveCaller(va, mdl->ByteCount);
    if (!system) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    mdl->Process = currentUserProcess();
    ObReferenceObject(mdl->Process);
  }
  mdl->LockedSystemVa = system;
  mdl->MdlFlags |= MDL_PAGES_LOCKED;
  if (operation != IoReadAccess) mdl->MdlFlags |= kWriteOperation;
}

VOID MmUnlockPages(PMDL mdl) {
  if (mdl->UserMapping)
    MmUnmapLockedPages(
        reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(static_cast<UserMapping*>(mdl->UserMapping)->userVa)), mdl);
  if (mdl->Process) ObDereferenceObject(mdl->Process);
  mdl->Process = nullptr;
  mdl->LockedSystemVa = nullptr;
  mdl->MappedSystemVa = nullptr;
  mdl->MdlFlags &= static_cast<CSHORT>(~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA | kWriteOperation));
}

VOID MmBuildMdlForNonPagedPool(PMDL mdl) {
  mdl->LockedSystemVa = mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

VOID IoBuildPartialMdl(PMDL source, PMDL target, PVOID virtualAddress, ULONG length) {
  auto offset = reinterpret_cast<std::uintptr_t>(virtualAddress) -
                reinterpret_cast<std::uintptr_t>(MmGetMdlVirtualAddress(source));
  if (length == 0) length = source->ByteCount - static_cast<ULONG>(offset);
  if (offset > source->ByteCount || length > source->ByteCount - offset) ExRaiseStatus(STATUS_INVALID_PARAMETER);
  void* base = systemAddress(source);
  MmInitializeMdl(target, virtualAddress, length);
  target->MdlFlags = static_cast<CSHORT>(MDL_PARTIAL | MDL_ALLOCATED_FIXED_SIZE | (source->MdlFlags & kWriteOperation));
  target->LockedSystemVa = base ? static_cast<char*>(base) + offset : nullptr;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG) { return systemAddress(mdl); }

PVOID MmGetSystemAddressForMdl(PMDL mdl) { return systemAddress(mdl); }

PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE mode, MEMORY_CACHING_TYPE, PVOID, ULONG bugCheck, ULONG) {
  void* source = systemAddress(mdl);
  if (!source) {
    if (bugCheck) KeBugCheckEx(0x1A, reinterpret_cast<ULONG_PTR>(mdl), 0, 0, 0);
    return nullptr;
  }
  if (mode == KernelMode) return source;
  PEPROCESS p = currentUserProcess();
  if (!p || mdl->UserMapping) return nullptr;
  std::uint32_t total = mdl->ByteOffset + mdl->ByteCount;
  std::uint32_t address = hvx::ntos::arenaTransferAllocate(p, total);
  if (address == 0) {
    if (bugCheck) ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
    return nullptr;
  }
  std::uint32_t userVa = address + mdl->ByteOffset;
  void* target = resolveUserIn(p, userVa, mdl->ByteCount);
  if (target) std::memcpy(target, source, mdl->ByteCount);
  auto* m = new UserMapping{p, address, userVa};
  ObReferenceObject(p);
  mdl->UserMapping = m;
  return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(userVa));
}

PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE mode) {
  return MmMapLockedPagesSpecifyCache(mdl, mode, MmCached, nullptr, TRUE, NormalPagePriority);
}

VOID MmUnmapLockedPages(PVOID baseAddress, PMDL mdl) {
  auto* m = static_cast<UserMapping*>(mdl->UserMapping);
  if (m && baseAddress == reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(m->userVa))) {
    mdl->UserMapping = nullptr;
    void* target = systemAddress(mdl);
    void* mapped = resolveUserIn(m->process, m->userVa, mdl->ByteCount);
    if (target && mapped && (mdl->MdlFlags & kWriteOperation)) std::memcpy(target, mapped, mdl->ByteCount);
    hvx::ntos::arenaTransferFree(m->process, m->address);
    ObDereferenceObject(m->process);
    delete m;
    return;
  }
  if (baseAddress == mdl->MappedSystemVa) mdl->MdlFlags &= static_cast<CSHORT>(~MDL_MAPPED_TO_SYSTEM_VA);
}

VOID ProbeForRead(const volatile void* address, SIZE_T length, ULONG alignment) {
  if (length == 0) return;
  auto a = reinterpret_cast<std::uintptr_t>(address);
  if (alignment > 1 && a % alignment != 0) ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
  PEPROCESS p = currentUserProcess();
  if (!p) return;
  if (!inKernelView(p, const_cast<const void*>(address), length)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

VOID ProbeForWrite(volatile void* address, SIZE_T length, ULONG alignment) { ProbeForRead(address, length, alignment); }

}  // extern "C"
