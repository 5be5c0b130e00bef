// hvxsetup: the entries it writes and keeps on both platforms, its usage errors, its removal,
// and a kernel that loads the drivers it registered.
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

#include <gtest/gtest.h>
#include <hvxtest.h>
#include <windows.h>

namespace {

int run(const std::string& arguments) {
  std::string command = hvx::test::programPath("hvxsetup").string() + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text(const char* key, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return "<no key>";
  char buffer[512] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return "<no value>";
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(buffer));
  return std::string(buffer);
}

void setOrder(const char* value) {
  HKEY k;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, "ProviderOrder", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), std::strlen(value) + 1);
  RegCloseKey(k);
}

TEST(HvxSetupTest, WritesTheEntriesAndKeepsOtherProviders) {
  hvx::test::TempRoot root;
  setOrder("LanmanWorkstation");
  ASSERT_EQ(run("--share-network 1"), 0);
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfrdr", "Type"), "2");
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfrdr", "Start"), "1");
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfrdr", "ImagePath"), "hvxsfrdr.sys");
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "Name"), "MX770 File Server");
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder"),
            "LanmanWorkstation,hvxsfnpn");
  EXPECT_EQ(text("Software\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security", "ShareNetwork"), "1");
  ASSERT_EQ(run(""), 0);  // a second run changes nothing it need not
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder"),
            "LanmanWorkstation,hvxsfnpn");
  EXPECT_EQ(text("Software\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security", "ShareNetwork"), "0");
  ASSERT_EQ(run("--remove"), 0);
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfrdr", "Type"), "<no key>");
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder"), "LanmanWorkstation");
}

TEST(HvxSetupTest, Windows95RegistersItsOwnProviderAndRemovesIt) {
  hvx::test::TempRoot root;
  const char* order = "SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order";
  const char* provider = "SYSTEM\\CurrentControlSet\\Services\\hvxsfnp9\\NetworkProvider";
  setOrder("LanmanWorkstation");
  ASSERT_EQ(run("--platform 95 --provider-name \"Host Files\""), 0);
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfrdr", "ImagePath"), "hvxvxd95.vxd");
  EXPECT_EQ(text(provider, "ProviderPath"), "hvxsfnp9.dll");
  EXPECT_EQ(text(provider, "Name"), "Host Files");
  EXPECT_EQ(text(order, "ProviderOrder"), "LanmanWorkstation,hvxsfnp9");
  EXPECT_EQ(text("SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "ProviderPath"), "<no key>")
      << "no NT provider on Windows 95";
  ASSERT_EQ(run("--platform 95"), 0);
  EXPECT_EQ(text(order, "ProviderOrder"), "LanmanWorkstation,hvxsfnp9") << "listed once";
  ASSERT_EQ(run("--platform NT"), 0);
  EXPECT_EQ(text(order, "ProviderOrder"), "LanmanWorkstation,hvxsfnpn") << "the other platform's provider leaves";
  ASSERT_EQ(run("--platform 95"), 0);
  EXPECT_EQ(text(order, "ProviderOrder"), "LanmanWorkstation,hvxsfnp9");
  ASSERT_EQ(run("--remove"), 0);
  EXPECT_EQ(text(provider, "ProviderPath"), "<no key>");
  EXPECT_EQ(text(order, "ProviderOrder"), "LanmanWorkstation");
}

TEST(HvxSetupTest, BadUsageExitsWithTwo) {
  hvx::test::TempRoot root;
  for (const char* bad : {"--share-network 5", "--bogus", "--driver ../x", "--provider-name"})
    EXPECT_EQ(run(bad), 2) << bad;
  EXPECT_EQ(run("--help"), 0);
}

TEST(HvxSetupTest, TheKernelLoadsTheDriversItRegistered) {
  hvx::test::TempRoot root;
  ASSERT_EQ(run("--driver hvxtestdrv"), 0);
  std::string kernel = hvx::test::programPath("hvxkernel").string();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(kernel.c_str(), kernel.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // hvxsfrdr is not built in this tree's tests: it is logged and skipped; hvxtestdrv loads.
  bool served = hvx::test::waitUntil([] {
    HANDLE h = CreateFileA("\\\\.\\HvxTest", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  });
  EXPECT_TRUE(served);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(hvx::test::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
