// The registry values the Windows 95 service reads at start: the DOS pager and the NetWare
// authenticating agent it tells the VxD about.
#pragma once

#include <windows.h>

#include <cstdint>

namespace w95 {

// 1 when HKLM "System\CurrentControlSet\Services\VxD\VMM" value "DOSPager" has a non-zero
// first byte, else 0.
std::uint16_t readDosPagerSetting();
// With "NetWare" as HKLM "Network\Logon" "PrimaryProvider", sends the VxD the upper-cased
// "\" + "AuthenticatingAgent" in UTF-16 (VXD_RDR_SET_NETWARE_AGENT); any registry failure skips.
void setNetWareAgent(HANDLE device);

}  // namespace w95
