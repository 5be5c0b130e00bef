// Parsing hvxcmd's command line and its usage text.
#include "commandline.h"

#include "paths.h"

#include <cstdio>

namespace hvxcmd {

namespace {

constexpr const char* kUsage =
    "usage: hvxcmd COMMAND OPERANDS...\n"
    "File commands on any path: a drive served by the redirector (\"X:\\dir\\file\"), a UNC name\n"
    "(\"\\\\SYSTEM\\share\\file\") or a local file of this workstation (\"/tmp/file\"). Names may\n"
    "hold the wildcards * and ? where noted.\n"
    "  dir [PATH]               list a folder, or the names a pattern matches (default: .)\n"
    "  copy SOURCE TARGET       copy a file (SOURCE may hold wildcards) to a file or a folder;\n"
    "                           an existing target file is replaced\n"
    "  type FILE                write a file's bytes to standard output\n"
    "  del PATH                 delete a file, the files a pattern matches, or the files of a folder\n"
    "  md FOLDER                make a folder\n"
    "  rd FOLDER                remove an empty folder\n"
    "  ren PATH NEWNAME         rename a file or folder within its folder\n"
    "  attrib [+R|-R|+A|-A|+S|-S|+H|-H]... PATH\n"
    "                           show or change the attributes of files (PATH may hold wildcards)\n"
    "options:\n"
    "  --help, -h, /?           this text\n"
    "exit codes: 0 done, 1 a file call failed (the reason on standard error as words with the\n"
    "error code in brackets), 2 a bad command line\n";

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool isHelp(std::string_view word) { return word == "--help" || word == "-h" || word == "/?"; }

}  // namespace

bool parseCommandLine(const std::vector<std::string>& words, CommandLine* line, std::string* why) {
  if (words.empty()) {
    *why = "no command given";
    return false;
  }
  if (isHelp(words[0])) {
    line->help = true;
    return true;
  }
  line->command = lower(words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (isHelp(words[i])) {
      line->help = true;
      return true;
    }
    line->operands.push_back(wide(words[i]));
  }
  return true;
}

int usageError(std::string_view why) {
  if (!why.empty()) std::fprintf(stderr, "hvxcmd: %.*s\n", static_cast<int>(why.size()), why.data());
  std::fputs(kUsage, stderr);
  return EXIT_BAD_USAGE;
}

int printUsage() {
  std::fputs(kUsage, stdout);
  return EXIT_DONE;
}

}  // namespace hvxcmd
