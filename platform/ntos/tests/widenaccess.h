// The test drivers' devices: lets Everyone open them with more than the default rights (as the
// redirector widens its own device's DACL).
#pragma once

#include <hvxntos.h>

namespace hvxtest {

// Adds `rights` to the Everyone entry of the device's DACL.
inline void widenWorldAccess(PDEVICE_OBJECT device, ACCESS_MASK rights) {
  BOOLEAN present = FALSE, allocated = FALSE;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!NT_SUCCESS(ObGetObjectSecurity(device, &sd, &allocated)) || !sd) return;
  NTSTATUS s = RtlGetDaclSecurityDescriptor(sd, &present, &dacl, nullptr);
  ObReleaseObjectSecurity(sd, allocated);
  if (!NT_SUCCESS(s) || !dacl) return;
  for (ULONG i = 0; i < dacl->AceCount; ++i) {
    PVOID ace;
    if (!NT_SUCCESS(RtlGetAce(dacl, i, &ace))) return;
    auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (RtlEqualSid(&a->SidStart, SeExports->SeWorldSid)) {
      a->Mask |= rights;
      return;
    }
  }
}

}  // namespace hvxtest
