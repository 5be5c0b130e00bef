// What READ and WRITE share: the top-level state of a request, the caller's buffer, the
// slot a transfer holds (taken top-level or re-entrantly), the pieces handed to the service
// in the caller's own pages, the checked byte offset and the dispatch frame.
#pragma once

#include <hvxntos.h>

#include "rdrstruc.h"
#include "slot.h"

// Transfers below this size always go through the data buffer (WRITE) or may (READ).
constexpr ULONG kRdrSmallTransfer = 0x3001;
// The largest piece of a caller's buffer mapped into the service at once.
constexpr ULONG kRdrLargestMappedPiece = 0x40000;

#ifndef STATUS_UNEXPECTED_NETWORK_ERROR
#define STATUS_UNEXPECTED_NETWORK_ERROR ((NTSTATUS)0xC00000C4)
#endif

// Sets this request as the thread's top-level request when there is none (TRUE); the
// modified page writer's marker counts as top-level without being replaced (TRUE); inside
// another file-system operation FALSE.
BOOLEAN enterTopLevel(PIRP irp);
VOID leaveTopLevel(BOOLEAN topLevel);

// The system address of the caller's buffer: its descriptor's mapping, else the user buffer.
PUCHAR callerBufferAddress(PIRP irp);

// The file's slot for one transfer: a top-level request takes it; a nested one takes it
// re-entrantly (case 0 and 1 take nothing). Released by release() or the destructor.
class TransferSlot {
 public:
  TransferSlot() = default;
  TransferSlot(const TransferSlot&) = delete;
  TransferSlot& operator=(const TransferSlot&) = delete;
  ~TransferSlot() { release(); }
  NTSTATUS acquire(ULONG slot, PFILE_OBJECT cookie, BOOLEAN topLevel);
  VOID release();
  ServiceSlot* slot() const { return slot_; }
  BOOLEAN topLevel() const { return topLevel_; }
  SLOT_REENTRY_CASE reentry() const { return reentry_; }

 private:
  ULONG number_ = 0;
  ServiceSlot* slot_ = nullptr;
  BOOLEAN topLevel_ = FALSE;
  BOOLEAN taken_ = FALSE;
  SLOT_REENTRY_CASE reentry_ = SLOT_ACQUIRED;
};

// Pieces of a caller's buffer handed to the service in the caller's own pages: one
// descriptor, described again over each piece and locked while the piece is posted.
class MappedCallerPieces {
 public:
  explicit MappedCallerPieces(ServiceSlot* slot) : slot_(slot) {}
  MappedCallerPieces(const MappedCallerPieces&) = delete;
  MappedCallerPieces& operator=(const MappedCallerPieces&) = delete;
  ~MappedCallerPieces();
  NTSTATUS lock(PUCHAR at, ULONG length, LOCK_OPERATION operation);
  VOID unlock();

 private:
  ServiceSlot* slot_;
  PMDL mdl_ = nullptr;
  BOOLEAN locked_ = FALSE;
};

// What the pieces of a non-cached transfer achieved.
struct TransferResult {
  NTSTATUS Status = STATUS_SUCCESS;
  ULONG Bytes = 0;
};

// Judges one answered piece (the answer is in the slot's header): adds what it delivered to
// the result, gives the bytes to copy out of the data buffer, and says whether to go on.
typedef BOOLEAN (*RDR_PIECE_JUDGE)(ServiceSlot* slot, ULONG piece, TransferResult* result, ULONG* delivered);

// One non-cached READ or WRITE of [offset, offset + length) in pieces: through the data
// buffer in pieces of DataLength (a WRITE's bytes copied in before each post, a READ's
// delivered bytes copied out after it), or through the caller's own pages mapped into the
// service in pieces of at most 0x40000. A failed post ends a READ with 0 bytes and a WRITE
// with what earlier pieces wrote.
TransferResult transferInPieces(ServiceSlot* slot, PIRP irp, ULONG hostHandle, UCHAR major, ULONG key, LONGLONG offset,
                                ULONG length, PUCHAR buffer, BOOLEAN throughDataBuffer, RDR_PIECE_JUDGE judge);

// The request's byte offset: the end of the file for an append (WRITE), the current offset
// of a synchronous file object when the request names it; any other negative offset, or an
// offset whose transfer would pass the largest offset, is STATUS_INVALID_PARAMETER.
NTSTATUS transferOffset(PIO_STACK_LOCATION stack, PFILE_OBJECT file, RdrFcb* fcb, BOOLEAN writing, ULONG length,
                        LONGLONG* offset);

// The status a cache copy that raised completes with: an in-page error's own status, an
// unexpected one as STATUS_UNEXPECTED_IO_ERROR.
NTSTATUS cacheCopyFailure(const hvx::ntos::NtStatusError& e);

// Raises ValidDataLength to `end` and FileSize and AllocationSize to at least `end`, and
// tells the cache manager when the file is cached.
VOID raiseFileSizes(PFILE_OBJECT file, RdrFcb* fcb, LONGLONG end);

// The frame of READ and WRITE: the top-level state around the common routine and the
// exception guard that completes the request with a raised status.
typedef NTSTATUS (*RDR_TRANSFER_ROUTINE)(PDEVICE_OBJECT device, PIRP irp, BOOLEAN wait, BOOLEAN topLevel);
NTSTATUS runTransfer(PDEVICE_OBJECT device, PIRP irp, RDR_TRANSFER_ROUTINE common, BOOLEAN wait);
