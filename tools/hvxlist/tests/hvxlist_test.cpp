// hvxlist run as a person runs it: it starts the host program serving a folder, signs on and
// prints the folder's root, or says why it could not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <hvxtest.h>

namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs hvxlist with the arguments (already quoted), nobody at its console, bounded to 60 s.
Outcome hvxlist(const std::filesystem::path& work, const std::string& arguments) {
  const std::filesystem::path out = work / "out.txt";
  const std::filesystem::path err = work / "err.txt";
  const std::string command = "timeout 60 '" + hvx::test::programPath("hvxlist").string() + "' " + arguments +
                              " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Outcome r;
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = readFile(out);
  r.err = readFile(err);
  return r;
}

TEST(Hvxlist, ListsTheServedRootOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string credentials;
    int exitCode;
    std::string inOut;  // text the output holds
    std::string inErr;  // text the error output holds
  };
  const Case cases[] = {
      {"accepted", "--user demo --password demopw", 0, "readme.txt", ""},
      {"refused by the host", "--user demo --password wrong", 1, "",
       "hvxlist: sign-on to HVXHOST failed: the password is wrong (2)"},
      {"unknown to the host", "--user nobody --password demopw", 1, "",
       "hvxlist: sign-on to HVXHOST failed: the host does not know the user ID (1)"},
      {"nobody to answer the prompt", "", 1, "",
       "hvxlist: sign-on to HVXHOST was cancelled at the prompt, or failed after it (65535)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    hvx::test::TempRoot root;
    const std::filesystem::path sample = root.path() / "sample";
    std::filesystem::create_directories(sample / "docs");
    std::ofstream(sample / "readme.txt") << "Hello from the host.\n";
    std::ofstream(root.path() / "users.txt") << "DEMO DEMOPW\n";
    const Outcome r = hvxlist(root.path(), "--serve '" + sample.string() + "' --users '" +
                                               (root.path() / "users.txt").string() + "' " + k.credentials);
    EXPECT_EQ(r.exitCode, k.exitCode) << r.err;
    EXPECT_NE(r.out.find(k.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(k.inErr), std::string::npos) << r.err;
    if (k.exitCode == 0) {
      EXPECT_NE(r.out.find("<DIR>"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("21  readme.txt"), std::string::npos) << "size and name of the file: " << r.out;
    }
  }
}

TEST(Hvxlist, ABadCommandLineShowsTheUsageWithOptionsAndExitCodes) {
  hvx::test::TempRoot root;
  const std::pair<const char*, const char*> cases[] = {
      {"--user demo", "hvxlist: --serve names the folder to serve"},
      {"--serve", "hvxlist: the option --serve needs a value"},
      {"--colour red", "hvxlist: unknown option --colour"},
  };
  for (const auto& [arguments, message] : cases) {
    const Outcome r = hvxlist(root.path(), arguments);
    EXPECT_EQ(r.exitCode, 2) << arguments;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: hvxlist --serve DIR"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--password PW"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit codes: 0"), std::string::npos) << r.err;
  }
  const Outcome help = hvxlist(root.path(), "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("exit codes:"), std::string::npos) << help.out;
}

// A host that takes the request and never passes the turn: before the node's receive time-out
// hvxlist waited for ever; now it reports the failure like a dropped line.
TEST(Hvxlist, AHostThatNeverAnswersIsReportedLikeADroppedLine) {
  hvx::test::TempRoot root;
  const std::filesystem::path sample = root.path() / "sample";
  std::filesystem::create_directories(sample);
  std::ofstream(root.path() / "users.txt") << "DEMO DEMOPW\n";
  std::ofstream(root.path() / "faults.txt") << "silent 1\n";
  std::filesystem::create_directories(root.path() / "sna");
  std::ofstream(root.path() / "sna" / "node.cfg") << "state=active\nreceive-timeout=2\n";
  const Outcome r = hvxlist(root.path(), "--serve '" + sample.string() + "' --users '" +
                                             (root.path() / "users.txt").string() + "' --faults '" +
                                             (root.path() / "faults.txt").string() + "' --user demo --password demopw");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the line to the host dropped or the host stopped answering"), std::string::npos) << r.err;
}

}  // namespace
