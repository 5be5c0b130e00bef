// The file records of the redirector: lookup by name, allocation, insertion into the
// extension's list, and the close-time dereference with the delete-on-close request.
#pragma once

#include "rdrstruc.h"

// The record of the name (case-insensitive) with its open count raised, or null.
RdrFcb* findFcb(PCUNICODE_STRING name);
// A zeroed record holding a copy of the name, or null when the pool is exhausted.
RdrFcb* allocateFcb(PCUNICODE_STRING name);
// Initialises a new record (open count 1, closing event signalled) and lists it.
VOID insertFcb(RdrFcb* fcb);
// Frees a record that was never listed.
VOID freeFcb(RdrFcb* fcb);
// Undoes the open count of a failed open of a found record.
VOID dropFcbOpen(RdrFcb* fcb);
// The close-time dereference: the last one posts the delete request of a delete-pending
// record, unlinks it from the list and the connection tables and frees it.
NTSTATUS releaseFcb(RdrFcb* fcb, PIRP irp);

// Share access 0, or read-share only with write-data access.
BOOLEAN isExclusiveHandle(const RdrCcb* ccb);
