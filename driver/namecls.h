// The forms of a name opened on the redirector: a drive ("\X:..."), a printer port
// ("\LPT1:" to "\LPT9:") or a UNC path, with the drive or port table index.
#pragma once

#include <ntddk.h>

enum RDR_NAME_FORM : int { RDR_NAME_DRIVE = 0, RDR_NAME_DEVICE = 1, RDR_NAME_UNC = 2 };

// STATUS_OBJECT_NAME_INVALID for a drive letter outside A-Z (either case) or a device name
// other than LPT1 to LPT9; the index is the drive (0-25) or port (0-8) number.
NTSTATUS classifyName(PCUNICODE_STRING name, RDR_NAME_FORM* form, ULONG* index);
