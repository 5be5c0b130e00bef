// The redirector's access rule: the caller's user SID, the user-SID list with the
// "ShareNetwork" flag, and the identity a service must have to register a slot.
#pragma once

#include "rdrstruc.h"

// A copy of the calling thread's user SID (its impersonation token, else its process's),
// from the driver's pool (rdrFree), and its length.
NTSTATUS captureCallerSid(PSID* sid, ULONG* length);

// Success when "ShareNetwork" is set or the SID is in the user-SID list, else
// STATUS_ACCESS_DENIED.
NTSTATUS checkCallerAccess(PSID sid);

// The caller's SID captured and checked in one step.
NTSTATUS checkCurrentCaller();

// Whether the caller may act as a service: the kernel's own user or the system's token.
BOOLEAN callerIsService();

// Whether the calling thread runs in a process that registered a live slot.
BOOLEAN callerIsRegisteredService();

// Empties the user-SID list and the logon message queue.
VOID freeUserLists();
