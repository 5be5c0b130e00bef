// The resource and ordinal tables that a library of our platform carries in place of the
// resources and ordinal exports of the real module: read by GetProcAddress, LoadStringA
// and DialogBoxParamA.
#pragma once

#include "windef.h"

// A library loaded through LoadLibraryA declares what the real module would carry as
// exported C arrays; each array ends with an entry whose pointer member is null.
//
// - Exports by ordinal: `extern "C" const HvxOrdinal hvxOrdinals[]`. GetProcAddress with
//   MAKEINTRESOURCE(n) finds the entry with ordinal n and returns the exported C symbol of
//   that name. Example: `extern "C" const HvxOrdinal hvxOrdinals[] = {{8, "GetTableDir"}, {0, nullptr}};`
// - String table: `extern "C" const HvxStringResource hvxStrings[]`, read by LoadStringA.
// - Dialog templates: `extern "C" const HvxDialogTemplate hvxDialogs[]`, run by
//   DialogBoxParamA. A template is found by name (compared without case) or, for
//   MAKEINTRESOURCE names, by its id.
struct HvxOrdinal {
  WORD ordinal;
  const char* name;
};

struct HvxStringResource {
  UINT id;
  const char* text;
};

enum HvxControlKind : DWORD {
  HVX_CONTROL_STATIC = 0,    // a label
  HVX_CONTROL_EDIT = 1,      // a text field
  HVX_CONTROL_PASSWORD = 2,  // a text field whose text is not shown
  HVX_CONTROL_BUTTON = 3,    // a push button; pressing it sends WM_COMMAND with its id
};

struct HvxDialogControl {
  WORD id;
  HvxControlKind kind;
  const char* text;  // the template's text (may be overwritten by the dialog procedure)
  BOOL visible;
};

struct HvxDialogTemplate {
  const char* name;  // null ends the table
  WORD id;           // for MAKEINTRESOURCE names; 0 when the template has only a name
  const char* caption;
  const HvxDialogControl* controls;
  DWORD controlCount;
};

// Declared here so that a definition in a library (also one inside an extern "C" { } block)
// is exported; only the libraries that carry a table define it.
extern "C" {
extern const HvxOrdinal hvxOrdinals[];
extern const HvxStringResource hvxStrings[];
extern const HvxDialogTemplate hvxDialogs[];
}
