// What the information, volume, directory and flush requests share: the records of a
// request's file object, the flush of its cached data, posting a request on the held slot
// and the bounded copy of an answer out of the service's data buffer.
#pragma once

#include "rdrstruc.h"

// The file and handle records of a file object of this driver. The driver's own device
// handle has none and serves no file request (STATUS_INVALID_DEVICE_REQUEST); a file object
// without valid records is STATUS_INVALID_PARAMETER.
NTSTATUS rdrFileRecords(PFILE_OBJECT file, RdrFcb** fcb, RdrCcb** ccb);

// Writes the file's cached data back with the paging-I/O resource shared and the request
// as the thread's top-level request; the status of the write-back.
NTSTATUS rdrFlushCachedFile(RdrFcb* fcb, PIRP irp);

// Posts the request prepared in the held slot and reads the answer's status and byte count;
// a failed post (slot torn down) is the result and the answer is left alone.
NTSTATUS rdrPostAndRead(ServiceSlot* slot, NTSTATUS* answer, ULONG* information);

// Copies an answer of `length` bytes out of the slot's data buffer into a caller's buffer of
// `room` bytes; STATUS_UNSUCCESSFUL, nothing copied, when the length passes either buffer.
NTSTATUS rdrCopyAnswer(ServiceSlot* slot, ULONG length, PVOID destination, ULONG room);

// Posts the query prepared in the held slot (header prepared, MajorFunction and any further
// fields set) with the room its answer may take (the caller's length, never more than the
// data buffer) and the information class, and copies the answer into the caller's buffer.
// A failed post or an error answer is the result with nothing copied; a warning keeps its
// bytes and is the result.
NTSTATUS rdrPostQuery(ServiceSlot* slot, ULONG infoClass, PVOID buffer, ULONG length, ULONG_PTR* information);

// The system address of the buffer a request hands its answer back in: its MDL's, the
// system buffer of a buffered request, else the caller's buffer.
PVOID rdrAnswerBuffer(PIRP irp);
