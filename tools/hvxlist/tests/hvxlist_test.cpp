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
      {"refused by the host", "--user demo --password wrong", 1, "", "sign-on to HVXHOST failed (2)"},
      {"nobody to answer the prompt", "", 1, "", "sign-on to HVXHOST failed (65535)"},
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

TEST(Hvxlist, WithoutAFolderToServeItShowsItsUsage) {
  hvx::test::TempRoot root;
  const Outcome r = hvxlist(root.path(), "--user demo");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: hvxlist --serve DIR"), std::string::npos) << r.err;
}

}  // namespace
