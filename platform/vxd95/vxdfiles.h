// Application file calls on a drive connected through the VxD stand-in, turned into IFS
// requests for the service: directory opens, directory listings and their end.
#pragma once

#include <ntddk.h>

#include <string>

namespace hvx::vxd {

NTSTATUS vxdFileCreate(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS vxdFileDirectoryControl(PIRP irp, PIO_STACK_LOCATION stack);
// A file object's end: an open search is closed with the service.
void vxdFileCleanup(PFILE_OBJECT file);
void vxdFileClose(PFILE_OBJECT file);

// The drive link "\??\X:" to this device, made when a drive connects and removed when it goes.
void vxdLinkDrive(char letter, bool present);
// True while the drive (a letter) is connected.
bool vxdDriveConnected(char letter);

}  // namespace hvx::vxd
