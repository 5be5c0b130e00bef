// hvxcmd: file commands on any path through the Win32 file calls.
#include "commandline.h"
#include "commands.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace hvxcmd;
  std::vector<std::string> words(argv + 1, argv + argc);
  CommandLine line;
  std::string why;
  if (!parseCommandLine(words, &line, &why)) return usageError(why);
  if (line.help) return printUsage();
  struct Entry {
    const char* name;
    int (*run)(const Operands&);
  };
  constexpr Entry kTable[] = {{"dir", dirCommand}, {"copy", copyCommand},    {"type", typeCommand},
                              {"del", delCommand}, {"md", mdCommand},        {"rd", rdCommand},
                              {"ren", renCommand}, {"attrib", attribCommand}};
  for (const Entry& e : kTable) {
    if (line.command == e.name) {
      int code = e.run(line.operands);
      std::fflush(stdout);
      return code;
    }
  }
  return usageError("'" + line.command + "' is not a command");
}
