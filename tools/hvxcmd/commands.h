// The file commands of hvxcmd: each takes its operands and answers an ExitCode.
#pragma once

#include <string>
#include <vector>

namespace hvxcmd {

using Operands = std::vector<std::u16string>;

int dirCommand(const Operands& operands);
int copyCommand(const Operands& operands);
int typeCommand(const Operands& operands);
int delCommand(const Operands& operands);
int mdCommand(const Operands& operands);
int rdCommand(const Operands& operands);
int renCommand(const Operands& operands);
int attribCommand(const Operands& operands);

}  // namespace hvxcmd
