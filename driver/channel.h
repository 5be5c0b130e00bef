// The service channel: how a requester hands a request to the service through its slot,
// and the three controls through which a service registers, exchanges and unregisters.
#pragma once

#include "rdrstruc.h"

// Requester side; the caller holds the slot (acquireSlot).
VOID prepareHeader(ServiceSlot* slot, PIRP irp, ULONG hostHandle);
NTSTATUS postRequest(ServiceSlot* slot);
// Copies when length <= room, else copies nothing and answers STATUS_UNSUCCESSFUL.
NTSTATUS copyBounded(const void* source, ULONG length, void* destination, ULONG room);

// Puts a name as the variable data behind the header and the SID behind it (next multiple
// of 4), sets the variable-data fields and Information, and gives the SID's service address;
// STATUS_UNSUCCESSFUL, with nothing posted, when they do not fit the header buffer.
NTSTATUS putNameAndSid(ServiceSlot* slot, PCUNICODE_STRING name, PSID sid, ULONG sidLength, ULONG* sidService);

// A transfer through the caller's own pages: the MDL (locked by the requester) is mapped
// into the service when the request is handed out and unmapped when the service answers.
VOID installCallerBuffer(ServiceSlot* slot, PMDL callerMdl);
VOID removeCallerBuffer(ServiceSlot* slot);

// Service side, from the device-control dispatch.
NTSTATUS channelRegister(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS channelUnregister(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS channelExchange(PIRP irp, PIO_STACK_LOCATION stack);

// Teardown of a slot (unregister, or close of the registering file object).
VOID teardownSlot(ULONG slot);
