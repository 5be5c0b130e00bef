// hvxcmd's command line: the command word and its operands, the usage text and the exit codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hvxcmd {

enum ExitCode : int {
  EXIT_DONE = 0,       // every file named was handled
  EXIT_FAILED = 1,     // a file call failed (the reason on standard error)
  EXIT_BAD_USAGE = 2,  // a bad command line (the usage text on standard error)
};

struct CommandLine {
  std::string command;  // "dir", "copy", ... in lower case
  std::vector<std::u16string> operands;
  bool help = false;
};

// The command line after the program name; false (why set) when it names no command.
bool parseCommandLine(const std::vector<std::string>& words, CommandLine* line, std::string* why);

// Prints why (when not empty) and the usage text on standard error: EXIT_BAD_USAGE.
int usageError(std::string_view why);
// The usage text on standard output: EXIT_DONE.
int printUsage();

}  // namespace hvxcmd
