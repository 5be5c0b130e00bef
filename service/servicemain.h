// The service process's entry point.
#pragma once

#include <windows.h>

// Runs the service process: single instance, configuration, readiness, the platform's service
// thread, then waits for "Death_Event" or a cleared running flag. Always 0.
int serviceMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState);
