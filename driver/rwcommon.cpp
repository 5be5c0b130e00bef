// The routines READ and WRITE share: top-level state, the caller's buffer, the slot of a
// transfer, pieces mapped from the caller's pages, offsets, sizes and the dispatch frame.
#include "rwcommon.h"

#include <cstring>
#include <limits>

#include <hvxbyteorder.h>

#include "cachesup.h"
#include "channel.h"
#include "rdrdata.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;
namespace tr = hvx::rdr::transfer;

// The byte offsets a request names instead of a position.
constexpr LONGLONG kWriteToEndOfFile = -1;
constexpr LONGLONG kUseFilePointerPosition = -2;

}  // namespace

BOOLEAN enterTopLevel(PIRP irp) {
  PIRP top = IoGetTopLevelIrp();
  if (!top) {
    IoSetTopLevelIrp(irp);
    return TRUE;
  }
  return reinterpret_cast<LONG_PTR>(top) == FSRTL_MOD_WRITE_TOP_LEVEL_IRP;
}

VOID leaveTopLevel(BOOLEAN topLevel) {
  if (topLevel && reinterpret_cast<LONG_PTR>(IoGetTopLevelIrp()) != FSRTL_MOD_WRITE_TOP_LEVEL_IRP)
    IoSetTopLevelIrp(nullptr);
}

PUCHAR callerBufferAddress(PIRP irp) {
  if (irp->MdlAddress) return static_cast<PUCHAR>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority));
  return static_cast<PUCHAR>(irp->UserBuffer);
}

NTSTATUS TransferSlot::acquire(ULONG slot, PFILE_OBJECT cookie, BOOLEAN topLevel) {
  number_ = slot;
  // A thread that holds the slot already takes it re-entrantly even as a top-level request:
  // the fast mutex would never be released to it.
  topLevel_ = topLevel && !slotHeldByCurrentThread(slot);
  NTSTATUS status;
  if (topLevel_) {
    status = acquireSlot(slot, cookie);
    reentry_ = SLOT_ACQUIRED;
  } else {
    status = acquireSlotReentrant(slot, cookie, &reentry_);
  }
  if (!NT_SUCCESS(status)) return status;
  taken_ = topLevel_ || reentry_ == SLOT_ACQUIRED;
  slot_ = heldSlot(slot);
  if (!slot_) {
    release();
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

VOID TransferSlot::release() {
  if (taken_) releaseSlot(number_);
  taken_ = FALSE;
  slot_ = nullptr;
}

MappedCallerPieces::~MappedCallerPieces() {
  if (!mdl_) return;
  unlock();
  removeCallerBuffer(slot_);
  IoFreeMdl(mdl_);
}

NTSTATUS MappedCallerPieces::lock(PUCHAR at, ULONG length, LOCK_OPERATION operation) {
  unlock();
  if (!mdl_) {
    mdl_ = IoAllocateMdl(at, length, FALSE, FALSE, nullptr);
    if (!mdl_) return STATUS_INSUFFICIENT_RESOURCES;
  } else {
    MmInitializeMdl(mdl_, at, length);
  }
  try {
    MmProbeAndLockPages(mdl_, KernelMode, operation);
  } catch (const hvx::ntos::NtStatusError& e) {
    return e.status();
  }
  locked_ = TRUE;
  installCallerBuffer(slot_, mdl_);
  return STATUS_SUCCESS;
}

VOID MappedCallerPieces::unlock() {
  if (!locked_) return;
  removeCallerBuffer(slot_);
  MmUnlockPages(mdl_);
  locked_ = FALSE;
}

TransferResult transferInPieces(ServiceSlot* slot, PIRP irp, ULONG hostHandle, UCHAR major, ULONG key, LONGLONG offset,
                                ULONG length, PUCHAR buffer, BOOLEAN throughDataBuffer, RDR_PIECE_JUDGE judge) {
  bool reading = major == hvx::rdr::kMajorRead;
  ULONG most = throughDataBuffer ? slot->DataLength : kRdrLargestMappedPiece;
  MappedCallerPieces pieces(slot);
  TransferResult result;
  while (result.Bytes < length) {
    ULONG done = result.Bytes;
    ULONG piece = length - done < most ? length - done : most;
    if (throughDataBuffer && !reading) std::memcpy(slot->DataSystem, buffer + done, piece);
    if (!throughDataBuffer) {
      NTSTATUS status = pieces.lock(buffer + done, piece, reading ? IoWriteAccess : IoReadAccess);
      if (!NT_SUCCESS(status)) return {status, reading ? 0 : done};
    }
    prepareHeader(slot, irp, hostHandle);
    PUCHAR h = slot->CurrentHeaderSystem;
    h[hdr::MajorFunction] = major;
    bo::putLe32(h, tr::Length, piece);
    bo::putLe32(h, tr::Key, key);
    bo::putLe64(h, tr::ByteOffset, static_cast<std::uint64_t>(offset + done));
    NTSTATUS post = postRequest(slot);
    pieces.unlock();
    if (!NT_SUCCESS(post)) return {post, reading ? 0 : done};
    ULONG delivered = 0;
    BOOLEAN more = judge(slot, piece, &result, &delivered);
    if (throughDataBuffer && reading && delivered) std::memcpy(buffer + done, slot->DataSystem, delivered);
    if (!more) break;
  }
  return result;
}

NTSTATUS transferOffset(PIO_STACK_LOCATION stack, PFILE_OBJECT file, RdrFcb* fcb, BOOLEAN writing, ULONG length,
                        LONGLONG* offset) {
  LONGLONG at = writing ? stack->Parameters.Write.ByteOffset.QuadPart : stack->Parameters.Read.ByteOffset.QuadPart;
  if (writing && at == kWriteToEndOfFile)
    at = fcb->Header.FileSize.QuadPart;
  else if (at == kUseFilePointerPosition && (file->Flags & FO_SYNCHRONOUS_IO))
    at = file->CurrentByteOffset.QuadPart;
  if (at < 0 || static_cast<LONGLONG>(length) > std::numeric_limits<LONGLONG>::max() - at)
    return STATUS_INVALID_PARAMETER;
  *offset = at;
  return STATUS_SUCCESS;
}

NTSTATUS cacheCopyFailure(const hvx::ntos::NtStatusError& e) {
  NTSTATUS status = e.status();
  if (!e.inPageError() && !FsRtlIsNtstatusExpected(status)) status = STATUS_UNEXPECTED_IO_ERROR;
  DbgPrint("hvxsfrdr: a cache copy failed (0x%08X)\n", static_cast<unsigned>(status));
  return status;
}

VOID raiseFileSizes(PFILE_OBJECT file, RdrFcb* fcb, LONGLONG end) {
  FSRTL_COMMON_FCB_HEADER& h = fcb->Header;
  h.ValidDataLength.QuadPart = end;
  if (h.FileSize.QuadPart < end) h.FileSize.QuadPart = end;
  if (h.AllocationSize.QuadPart < end) h.AllocationSize.QuadPart = end;
  if (!fcb->SectionObjectPointers.SharedCacheMap) return;
  CC_FILE_SIZES sizes;
  sizes.AllocationSize = h.AllocationSize;
  sizes.FileSize = h.FileSize;
  sizes.ValidDataLength = h.ValidDataLength;
  CcSetFileSizes(file, &sizes);
}

NTSTATUS runTransfer(PDEVICE_OBJECT device, PIRP irp, RDR_TRANSFER_ROUTINE common, BOOLEAN wait) {
  BOOLEAN topLevel = enterTopLevel(irp);
  NTSTATUS status;
  try {
    status = common(device, irp, wait, topLevel);
  } catch (const hvx::ntos::NtStatusError& e) {
    DbgPrint("hvxsfrdr: a transfer raised 0x%08X\n", static_cast<unsigned>(e.status()));
    status = rdrCompleteRequest(irp, e.status(), 0);
  }
  leaveTopLevel(topLevel);
  return status;
}
