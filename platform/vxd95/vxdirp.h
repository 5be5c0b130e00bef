// Completing an IRP of the VxD stand-in with its status and byte count.
#pragma once

#include <ntddk.h>

namespace hvx::vxd {

inline NTSTATUS vxdComplete(PIRP irp, NTSTATUS status, ULONG information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

}  // namespace hvx::vxd
