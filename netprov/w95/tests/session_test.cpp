// Across processes: the first process's block and window serve every later one, and the end
// of the Windows session cancels the connections through the window.
#include <hvxtest.h>

#include "fakevxd.h"
#include "npentries95.h"
#include "window95.h"

namespace {

using np9test::ProviderTest95;

class Session95Test : public ProviderTest95 {};

TEST_F(Session95Test, ASecondProcessStartsNoWindowAndUsesTheFirstOnesName) {
  hvx::test::ToolRun probe = hvx::test::runTool("np9probe", "", 20);
  ASSERT_EQ(probe.code, 0) << probe.out;
  EXPECT_EQ(probe.out, std::string("name=") + np9test::kProviderName + " window=0\n");
}

}  // namespace
