// The hidden window of the first process that loads the provider: its thread, class
// "TqmNetPrClass" and procedure, which cancel every connection when the Windows session ends.
#pragma once

#include <windows.h>

namespace hvx::np9 {

// Starts the window thread (once; a second call while it runs does nothing).
void startWindowThread(HINSTANCE module);
// Ends the thread's message loop and waits (bounded) for the thread to end.
void stopWindowThread();
// True while this process runs the window thread.
bool windowThreadRunning();

}  // namespace hvx::np9
