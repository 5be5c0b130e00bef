// Application file calls on a drive connected through the VxD stand-in, turned into IFS
// requests for the service: opens of directories, files and names, directory listings, the
// data and information of open files, locks, and their end.
#pragma once

#include <ntddk.h>

#include <string>

namespace hvx::vxd {

NTSTATUS vxdFileCreate(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS vxdFileDirectoryControl(PIRP irp, PIO_STACK_LOCATION stack);
// On a file opened for its data: read (30), write (34), flush (4) and locks (36).
NTSTATUS vxdFileRead(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS vxdFileWrite(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS vxdFileFlush(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS vxdFileLock(PIRP irp, PIO_STACK_LOCATION stack);
// Basic and standard information (attributes 8 or 2 for the end) and the set of the end of
// file (34 with length 0), the deletion (6 or 31) and the rename (23).
NTSTATUS vxdFileQueryInformation(PIRP irp, PIO_STACK_LOCATION stack);
NTSTATUS vxdFileSetInformation(PIRP irp, PIO_STACK_LOCATION stack);
// A file object's end: an open search is closed with the service.
void vxdFileCleanup(PFILE_OBJECT file);
void vxdFileClose(PFILE_OBJECT file);

// The drive link "\??\X:" to this device, made when a drive connects and removed when it goes.
void vxdLinkDrive(char letter, bool present);
// True while the drive (a letter) is connected.
bool vxdDriveConnected(char letter);

}  // namespace hvx::vxd
