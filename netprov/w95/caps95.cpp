// NPGetCaps (13): the capabilities the Windows 95 router asks for, and the start of the VxD.
#include "messages95.h"
#include "npentries95.h"
#include "vxdport.h"
#include "vxdrecords95.h"

namespace {

// Index 12: opens the VxD unless it is open and tells it the provider is here (at every call).
DWORD startVxd() {
  if (!hvx::np9::openVxd()) {
    hvx::np9::displayMessage(hvx::np9::kMsgVxdUnavailable, MSG_SEV_ERROR, 625);
    return 0;
  }
  hvx::np9::sendStart();
  return 1;
}

}  // namespace

extern "C" DWORD WINAPI NPGetCaps(DWORD index) {
  hvx::np9::EntryTrace trace(40);
  const bool down = hvx::np9::standingDown();
  switch (index) {
    case WNNC_SPEC_VERSION: return 0x50001;
    case WNNC_NET_TYPE: return 0xB0000;
    case WNNC_DRIVER_VERSION: return 0x10000;
    case WNNC_USER: return 1;
    case WNNC_CONNECTION:
      return down ? 0 : WNNC_CON_ADDCONNECTION | WNNC_CON_CANCELCONNECTION | WNNC_CON_GETCONNECTIONS;
    case WNNC_DIALOG:
      return down ? 0 : WNNC_DLG_FORMATNETWORKNAME | WNNC_DLG_GETRESOURCEPARENT | WNNC_DLG_GETRESOURCEINFORMATION;
    case WNNC_ADMIN: return 0;
    case WNNC_ENUMERATION: return down ? WNNC_ENUM_GLOBAL : WNNC_ENUM_GLOBAL | WNNC_ENUM_LOCAL | WNNC_ENUM_CONTEXT;
    case WNNC_START: return down ? 0 : startVxd();
    case WNNC_CONNECTION_FLAGS: return 0;
    case 14: return down ? 0 : 6;
    default:
      trace.error(1);  // an index the provider does not know
      return 0;
  }
}
