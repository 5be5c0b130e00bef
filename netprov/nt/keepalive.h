// The keep-alive thread: every five minutes each mapped drive's volume is asked for, which
// keeps its host conversation in use.
#pragma once

namespace hvx::npn {

// Starts the thread unless this process has started it; it runs until the process ends.
void startKeepAlive();

}  // namespace hvx::npn
