// The hidden window of the first process that loads the provider: its thread, class
// "TqmNetPrClass" and procedure, which cancel every connection when the Windows session ends.
#pragma once

#include <windows.h>

namespace hvx::np9 {

// Starts the window thread (once; a second call while it runs does nothing).
void startWindowThread();
// Ends the thread's message loop and waits (bounded) for the thread to end.
void stopWindowThread();
// True while this process runs the window thread.
bool windowThreadRunning();
// The window, once the thread has made it; null before, without one, and after the thread.
HWND providerWindow();

// The window procedure.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace hvx::np9
