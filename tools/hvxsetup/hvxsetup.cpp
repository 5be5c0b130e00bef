// hvxsetup: writes the machine registry entries a workstation needs for the kernel road: the
// redirector driver's service key (which hvxkernel loads), the network provider's key (the NT
// provider, or the Windows 95 provider on a Windows 95 root) and its place in the provider
// order, and the security setting the driver reads at start.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <hvxroot.h>
#include <windows.h>

namespace {

const char* const kServices = "SYSTEM\\CurrentControlSet\\Services";
const char* const kOrderKey = "SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order";
const char* const kSecurityKey = "Software\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security";
const char* const kNtProvider = "hvxsfnpn";
const char* const k95Provider = "hvxsfnp9";

std::string providerKey(const std::string& provider) {
  return std::string(kServices) + "\\" + provider + "\\NetworkProvider";
}

int usage(std::FILE* out, int code) {
  std::fprintf(out,
               "usage: hvxsetup [--root DIR] [--platform NT|95] [--share-network 0|1] [--provider-name NAME]\n"
               "                [--driver NAME]...\n"
               "       hvxsetup [--root DIR] --remove\n"
               "  Writes the machine registry of a workstation root for the kernel, the redirector\n"
               "  driver and the network provider:\n"
               "    SYSTEM\\CurrentControlSet\\Services\\hvxsfrdr          the driver hvxkernel loads\n"
               "    SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider   the NT provider\n"
               "    SYSTEM\\CurrentControlSet\\Services\\hvxsfnp9\\NetworkProvider   the Windows 95 provider\n"
               "    SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order    ProviderOrder\n"
               "    %s   ShareNetwork\n"
               "  --root DIR            the workstation root (default: $HVX_ROOT, else ~/.hvx)\n"
               "  --platform NT|95      the workstation's system (default NT); on 95 the kernel loads the\n"
               "                        redirector VxD stand-in (hvxvxd95) in place of the driver, and the\n"
               "                        Windows 95 network provider (hvxsfnp9) in place of the NT one\n"
               "  --share-network N     1 lets every user use the drives, 0 (default) the logged-on user\n"
               "  --provider-name NAME  the provider's name (default \"MX770 File Server\")\n"
               "  --driver NAME         also load lib<NAME>.so as a kernel driver\n"
               "  --remove              removes what this tool writes\n"
               "exit codes: 0 done, 1 the registry refused a change, 2 bad usage\n",
               kSecurityKey);
  return code;
}

// One registry step; failures are reported with the key and the Win32 error.
class Writer {
 public:
  bool ok = true;

  HKEY open(const std::string& key) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return fail(key, rc), nullptr;
    return k;
  }
  void dword(const std::string& key, const char* name, DWORD value) {
    if (HKEY k = open(key)) {
      LONG rc = RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
      if (rc != ERROR_SUCCESS) fail(key + "\\" + name, rc);
      RegCloseKey(k);
    }
  }
  void text(const std::string& key, const char* name, const std::string& value) {
    if (HKEY k = open(key)) {
      LONG rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>(value.size() + 1));
      if (rc != ERROR_SUCCESS) fail(key + "\\" + name, rc);
      RegCloseKey(k);
    }
  }
  void fail(const std::string& what, LONG rc) {
    std::fprintf(stderr, "hvxsetup: cannot write %s [%ld]\n", what.c_str(), static_cast<long>(rc));
    ok = false;
  }
};

std::string readText(const char* key, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
  char buffer[2048] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::string(buffer, strnlen(buffer, size));
}

std::vector<std::string> splitOrder(const std::string& order) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= order.size()) {
    std::size_t comma = order.find(',', at);
    if (comma == std::string::npos) comma = order.size();
    std::string name = order.substr(at, comma - at);
    if (!name.empty()) names.push_back(name);
    at = comma + 1;
  }
  return names;
}

std::string joinOrder(const std::vector<std::string>& names) {
  std::string s;
  for (auto& n : names) s += (s.empty() ? "" : ",") + n;
  return s;
}

void driverKey(Writer& w, const std::string& name, DWORD type, const std::string& image = {}) {
  std::string key = std::string(kServices) + "\\" + name;
  w.dword(key, "Type", type);
  w.dword(key, "Start", 1);
  w.dword(key, "ErrorControl", 1);
  w.text(key, "ImagePath", image.empty() ? name + ".sys" : image);
  std::printf("hvxsetup: driver %s registered\n", name.c_str());
}

// The provider's key and its place at the end of the provider order (other providers kept).
void registerProvider(Writer& w, const char* provider, const std::string& name) {
  std::string key = providerKey(provider);
  w.text(key, "Name", name);
  if (std::strcmp(provider, kNtProvider) == 0) w.text(key, "DeviceName", "\\Device\\hvxsfrdr");
  w.text(key, "ProviderPath", std::string(provider) + ".dll");
  // The other platform's provider leaves the order: a router would load it the wrong way.
  const char* other = std::strcmp(provider, kNtProvider) == 0 ? k95Provider : kNtProvider;
  std::vector<std::string> order;
  for (auto& n : splitOrder(readText(kOrderKey, "ProviderOrder")))
    if (n != other) order.push_back(n);
  bool listed = false;
  for (auto& n : order) listed = listed || n == provider;
  if (!listed) order.push_back(provider);
  w.text(kOrderKey, "ProviderOrder", joinOrder(order));
  std::printf("hvxsetup: network provider \"%s\" in the provider order (%s)\n", name.c_str(), joinOrder(order).c_str());
}

int removeAll() {
  bool ok = true;
  auto removeKey = [&](const std::string& key) {
    LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      std::fprintf(stderr, "hvxsetup: cannot remove %s [%ld]\n", key.c_str(), static_cast<long>(rc));
      ok = false;
    }
  };
  for (const char* provider : {kNtProvider, k95Provider}) {
    removeKey(providerKey(provider));
    removeKey(std::string(kServices) + "\\" + provider);
  }
  removeKey(std::string(kServices) + "\\hvxsfrdr");
  std::vector<std::string> order = splitOrder(readText(kOrderKey, "ProviderOrder")), kept;
  for (auto& n : order)
    if (n != kNtProvider && n != k95Provider) kept.push_back(n);
  if (kept.size() != order.size()) {
    Writer w;
    w.text(kOrderKey, "ProviderOrder", joinOrder(kept));
    ok = ok && w.ok;
  }
  std::printf("hvxsetup: %s\n", ok ? "entries removed" : "some entries could not be removed");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD shareNetwork = 0;
  std::string providerName = "MX770 File Server";
  std::vector<std::string> drivers;
  bool remove = false;
  std::string platform = "NT";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--help" || a == "-h") return usage(stdout, 0);
    if (a == "--root" && more) {
      setenv("HVX_ROOT", argv[++i], 1);
    } else if (a == "--platform" && more) {
      platform = argv[++i];
      if (platform != "NT" && platform != "95") return usage(stderr, 2);
    } else if (a == "--share-network" && more) {
      std::string v = argv[++i];
      if (v != "0" && v != "1") return usage(stderr, 2);
      shareNetwork = v == "1" ? 1 : 0;
    } else if (a == "--provider-name" && more) {
      providerName = argv[++i];
      if (providerName.empty() || providerName.size() > 254) return usage(stderr, 2);
    } else if (a == "--driver" && more) {
      drivers.emplace_back(argv[++i]);
      if (drivers.back().empty() || drivers.back().find_first_of("\\/.") != std::string::npos) return usage(stderr, 2);
    } else if (a == "--remove") {
      remove = true;
    } else {
      std::fprintf(stderr, "hvxsetup: unknown argument \"%s\"\n", a.c_str());
      return usage(stderr, 2);
    }
  }
  if (remove) return removeAll();

  if (!hvx::setWorkstationSetting("platform", platform)) {
    std::fprintf(stderr, "hvxsetup: cannot write the workstation's platform setting [1]\n");
    return 1;
  }
  std::printf("hvxsetup: platform %s\n", platform == "95" ? "Windows 95" : "Windows NT");
  Writer w;
  if (platform == "95") {
    // The redirector VxD stand-in answers "\\.\hvxsfrdr.vxd" in place of the NT driver.
    driverKey(w, "hvxsfrdr", 2, "hvxvxd95.vxd");
    for (auto& d : drivers) driverKey(w, d, 1);
    registerProvider(w, k95Provider, providerName);
    if (!w.ok) return 1;
    std::printf("hvxsetup: done\n");
    return 0;
  }
  driverKey(w, "hvxsfrdr", 2);  // a file-system driver
  for (auto& d : drivers) driverKey(w, d, 1);
  registerProvider(w, kNtProvider, providerName);
  w.dword(kSecurityKey, "ShareNetwork", shareNetwork);
  std::printf("hvxsetup: ShareNetwork %lu\n", static_cast<unsigned long>(shareNetwork));
  if (!w.ok) return 1;
  std::printf("hvxsetup: done\n");
  return 0;
}
