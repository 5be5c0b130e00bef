// del, md, rd, ren and attrib: the commands that change names and attributes.
#include "commandline.h"
#include "commands.h"
#include "messages.h"
#include "paths.h"

#include <cstdio>

namespace hvxcmd {

namespace {

// One operand; false (after the usage text) otherwise.
bool oneOperand(const char* command, const Operands& operands, int* code) {
  if (operands.size() == 1) return true;
  *code = usageError(std::string(command) + " takes one path");
  return false;
}

// The attribute letters attrib shows and changes.
struct Letter {
  char16_t letter;
  std::uint32_t bit;
};
constexpr Letter kLetters[] = {{u'A', FILE_ATTRIBUTE_ARCHIVE},
                               {u'S', FILE_ATTRIBUTE_SYSTEM},
                               {u'H', FILE_ATTRIBUTE_HIDDEN},
                               {u'R', FILE_ATTRIBUTE_READONLY}};

std::uint32_t bitOf(char16_t letter) {
  const char16_t upper = letter >= u'a' && letter <= u'z' ? static_cast<char16_t>(letter - 32) : letter;
  for (const Letter& l : kLetters) {
    if (l.letter == upper) return l.bit;
  }
  return 0;
}

}  // namespace

int delCommand(const Operands& operands) {
  int code = EXIT_DONE;
  if (!oneOperand("del", operands, &code)) return code;
  std::vector<Match> matches;
  std::uint32_t error = 0;
  if (!findMatches(operands[0], true, &matches, &error)) {
    if (error == ERROR_FILE_NOT_FOUND) {
      reportMessage("del", operands[0], "Could Not Find " + narrow(operands[0]) + " [2]");
    } else {
      reportError("del", operands[0], error);
    }
    return EXIT_FAILED;
  }
  for (const Match& m : matches) {
    if (m.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!DeleteFileW(m.path.c_str())) {
      reportError("del", m.path, GetLastError());
      code = EXIT_FAILED;
    }
  }
  return code;
}

int mdCommand(const Operands& operands) {
  int code = EXIT_DONE;
  if (!oneOperand("md", operands, &code)) return code;
  if (!CreateDirectoryW(operands[0].c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      reportMessage(
          "md", operands[0],
          "A subdirectory or file " + narrow(operands[0]) + " already exists. [" + std::to_string(error) + "]");
    } else {
      reportError("md", operands[0], error);
    }
    return EXIT_FAILED;
  }
  return EXIT_DONE;
}

int rdCommand(const Operands& operands) {
  int code = EXIT_DONE;
  if (!oneOperand("rd", operands, &code)) return code;
  if (!RemoveDirectoryW(operands[0].c_str())) {
    reportError("rd", operands[0], GetLastError());
    return EXIT_FAILED;
  }
  return EXIT_DONE;
}

int renCommand(const Operands& operands) {
  if (operands.size() != 2) return usageError("ren takes a path and a new name");
  const std::u16string& from = operands[0];
  const std::u16string& name = operands[1];
  if (name.empty() || name.find_first_of(u"\\/:*?") != std::u16string::npos) {
    return usageError("ren's new name is a name within the folder, without a folder or wildcards");
  }
  const std::u16string to = joinPath(folderOf(from), name);
  if (!MoveFileW(from.c_str(), to.c_str())) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      reportMessage("ren", to,
                    "A duplicate file name exists, or the file cannot be found. [" + std::to_string(error) + "]");
    } else {
      reportError("ren", from, error);
    }
    return EXIT_FAILED;
  }
  return EXIT_DONE;
}

int attribCommand(const Operands& operands) {
  std::uint32_t set = 0, clear = 0;
  const std::u16string* path = nullptr;
  for (const std::u16string& word : operands) {
    if (word.size() == 2 && (word[0] == u'+' || word[0] == u'-') && bitOf(word[1]) != 0) {
      (word[0] == u'+' ? set : clear) |= bitOf(word[1]);
      continue;
    }
    if (path != nullptr) return usageError("attrib takes one path");
    path = &word;
  }
  if (path == nullptr) return usageError("attrib needs a path");
  std::vector<Match> matches;
  std::uint32_t error = 0;
  if (!findMatches(*path, false, &matches, &error)) {
    reportError("attrib", *path, error);
    return EXIT_FAILED;
  }
  int code = EXIT_DONE;
  for (const Match& m : matches) {
    if (set == 0 && clear == 0) {
      std::u16string shown;
      for (const Letter& l : kLetters) shown += (m.attributes & l.bit) ? l.letter : u' ';
      std::printf("%s       %s\n", narrow(shown).c_str(), narrow(m.path).c_str());
      continue;
    }
    std::uint32_t kept = m.attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_READONLY);
    kept = (kept & ~clear) | set;
    if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(m.path.c_str(), kept)) {
      reportError("attrib", m.path, GetLastError());
      code = EXIT_FAILED;
    }
  }
  return code;
}

}  // namespace hvxcmd
