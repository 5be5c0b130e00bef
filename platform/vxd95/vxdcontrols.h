// The device controls of the VxD stand-in and its drive table.
#pragma once

#include <ntddk.h>

namespace hvx::vxd {

// Runs one device control (the trap calls included); completes the IRP.
NTSTATUS vxdDeviceControl(PIRP irp, PIO_STACK_LOCATION stack);
// The service's handle closed: a service that has not said it ends, ends now.
void vxdCleanup(PIRP irp);
void vxdControlsInitialize();

}  // namespace hvx::vxd
