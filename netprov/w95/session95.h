// What the end of a Windows session does: every connection cancelled and the VxD told, and at
// log-off the outside program hvxsfrrx started.
#pragma once

namespace hvx::np9 {

// While the service runs ("hvxsf_running_flag" opens): cancels drives 1 to 26 (forced), then
// VXD_RDR_CONNECTIONS_CANCELLED and, with sendEnd, VXD_RDR_SERVICE_ENDING and a pause of
// 100 ms.
void cancelAllConnections(bool sendEnd);
// Starts the Windows directory's "system\hvxsfrrx.exe" unless the emulator's Local Directory
// key exists; a failure is only traced.
void startHelperProcess();
// True when the emulator's Local Directory key (HKLM) opens for reading.
bool emulatorPresent();

}  // namespace hvx::np9
