// Classification of an opened name into drive, printer-port or UNC form.
#include "namecls.h"

namespace {

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

NTSTATUS classifyName(PCUNICODE_STRING name, RDR_NAME_FORM* form, ULONG* index) {
  const char16_t* c = reinterpret_cast<const char16_t*>(name->Buffer);
  ULONG bytes = name->Length;
  *index = 0;
  if (bytes > 5 && c[2] == u':') {
    char16_t letter = upper(c[1]);
    if (letter < u'A' || letter > u'Z') return STATUS_OBJECT_NAME_INVALID;
    *form = RDR_NAME_DRIVE;
    *index = static_cast<ULONG>(letter - u'A');
    return STATUS_SUCCESS;
  }
  if (bytes > 11 && c[5] == u':') {
    bool lpt = c[0] == u'\\' && upper(c[1]) == u'L' && upper(c[2]) == u'P' && upper(c[3]) == u'T';
    if (!lpt || c[4] < u'1' || c[4] > u'9') return STATUS_OBJECT_NAME_INVALID;
    *form = RDR_NAME_DEVICE;
    *index = static_cast<ULONG>(c[4] - u'1');
    return STATUS_SUCCESS;
  }
  *form = RDR_NAME_UNC;
  return STATUS_SUCCESS;
}
