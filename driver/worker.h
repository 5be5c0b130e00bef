// The one serialized worker of the redirector: asynchronous reads, writes and lock requests
// run on it one after another, in the order they were queued.
#pragma once

#include "rdrstruc.h"

// Hands a request that may not wait to the worker, which re-runs its family's dispatch work
// as a synchronous request: the caller's buffer is locked first when the request has no
// descriptor (READ for write access, WRITE for read access). Marks the request pending and
// answers STATUS_PENDING, or the status of a failed lock or allocation (the request is not
// completed then).
NTSTATUS queueAsync(PDEVICE_OBJECT device, PIRP irp, RDR_ASYNC_ROUTINE routine);

// Queues a context behind the running one, or starts the worker with it.
VOID queueSerialized(RdrAsyncContext* context);

// The work item: runs each queued context's routine in turn and frees the context.
VOID serializedWorker(PVOID parameter);
