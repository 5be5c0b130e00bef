// The window thread until the window calls are there: nothing starts.
#include "session95.h"
#include "window95.h"

namespace hvx::np9 {
void startWindowThread(HINSTANCE) {}
void stopWindowThread() {}
bool windowThreadRunning() { return false; }
}  // namespace hvx::np9
namespace hvx::np9 {
void startHelperProcess() {}
}  // namespace hvx::np9
