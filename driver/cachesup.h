// The redirector's side of the cache manager: the callbacks it gives the cache manager,
// initialising caching on a file object, and the write-back of a range before it is dropped.
#pragma once

#include "rdrstruc.h"

// Lazy write takes the file's slot (cookie: the file object that initialised caching) and
// marks the thread as the cache manager's; read-ahead needs nothing.
extern CACHE_MANAGER_CALLBACKS RdrCacheCallbacks;

// Initialises caching on the file object from the file record's sizes, with read-ahead at
// a 0x10000-byte granularity or disabled.
VOID initializeFileCaching(PFILE_OBJECT file, RdrFcb* fcb, BOOLEAN disableReadAhead);

// Writes the cached dirty pages of the range back (length 0: to the end; a null offset: the
// whole file), then, when asked, drops the range from the cache; a failed write-back drops
// nothing and answers its status. The request is the thread's top-level request meanwhile.
NTSTATUS writeBackCache(RdrFcb* fcb, PIRP irp, PLARGE_INTEGER offset, ULONG length, BOOLEAN purge);

// The file record of a file object of the redirector, or null.
RdrFcb* fcbOfFile(PFILE_OBJECT file);
// The file and handle records of a file object that names a file (not the device itself).
BOOLEAN recordsOfFile(PFILE_OBJECT file, RdrFcb** fcb, RdrCcb** ccb);
