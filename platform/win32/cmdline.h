// Splitting a Windows command line into a program's arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hvx::win32::detail {

// The Windows rules: the program name (first token) ends at a blank outside double
// quotes, its quotes are removed and backslashes kept. Each later argument ends at a
// blank outside quotes; 2n backslashes before a quote give n backslashes and the quote
// opens or closes a quoted part; 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; inside a quoted part "" gives one quote.
std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace hvx::win32::detail
