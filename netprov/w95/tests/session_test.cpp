// Across processes and sessions: the first process's block and window serve every later one,
// and the end of the Windows session cancels every connection and tells the VxD.
#include <hvxtest.h>

#include "fakevxd.h"
#include "npentries95.h"
#include "session95.h"
#include "window95.h"

namespace {

using np9test::ProviderTest95;
namespace vxd = hvx::vxd;

class Session95Test : public ProviderTest95 {
 protected:
  void TearDown() override {
    if (running_) CloseHandle(running_);
    ProviderTest95::TearDown();
  }
  // The service's running flag, as the service process holds it.
  void serviceRuns() {
    running_ = CreateMutexA(nullptr, FALSE, "hvxsf_running_flag");
    ASSERT_NE(running_, nullptr);
  }
  // The drive letters cancelled, in order.
  std::string cancelledDrives() const {
    std::string letters;
    for (const auto& c : fake_.callsOf(vxd::VXD_RDR_CANCEL_CONNECTION)) letters += c.localName.substr(0, 1);
    return letters;
  }
  HANDLE running_ = nullptr;
};

TEST_F(Session95Test, ASecondProcessStartsNoWindowAndUsesTheFirstOnesName) {
  hvx::test::ToolRun probe = hvx::test::runTool("np9probe", "", 20);
  ASSERT_EQ(probe.code, 0) << probe.out;
  EXPECT_EQ(probe.out, std::string("name=") + np9test::kProviderName + " window=0\n");
}

TEST_F(Session95Test, CancellingEveryConnectionTellsTheVxdWhileTheServiceRuns) {
  serviceRuns();
  fake_.connect(3, u"\\\\SYS\\A");
  fake_.connect(24, u"\\\\SYS\\B");
  hvx::np9::cancelAllConnections(true);
  EXPECT_EQ(fake_.callsOf(vxd::VXD_RDR_GET_DRIVE_CONNECTION).size(), 26u);
  EXPECT_EQ(cancelledDrives(), "CX");
  for (const auto& c : fake_.callsOf(vxd::VXD_RDR_CANCEL_CONNECTION)) {
    EXPECT_EQ(c.localName.size(), 2u);
    EXPECT_EQ(c.input[4], 3) << "forced";
  }
  auto codes = fake_.codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], static_cast<DWORD>(vxd::VXD_RDR_CONNECTIONS_CANCELLED));
  EXPECT_EQ(codes.back(), static_cast<DWORD>(vxd::VXD_RDR_SERVICE_ENDING));
  EXPECT_EQ(fake_.slept(), 100u);
  EXPECT_EQ(fake_.connectedDrives(), 0u);
}

TEST_F(Session95Test, WithoutTheServiceNothingIsCancelledOrSent) {
  fake_.connect(3, u"\\\\SYS\\A");
  hvx::np9::cancelAllConnections(true);
  EXPECT_TRUE(fake_.calls().empty());
  serviceRuns();
  hvx::np9::cancelAllConnections(false);  // without the service's end
  EXPECT_EQ(cancelledDrives(), "C");
  EXPECT_EQ(fake_.codes().back(), static_cast<DWORD>(vxd::VXD_RDR_CONNECTIONS_CANCELLED));
  EXPECT_TRUE(fake_.callsOf(vxd::VXD_RDR_SERVICE_ENDING).empty());
  EXPECT_EQ(fake_.slept(), 0u);
}

}  // namespace
