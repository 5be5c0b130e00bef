// Kernel start: the namespace's fixed directories and links, loading drivers by name or from
// the registry's service keys, and the kernel log.
#include <dlfcn.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <hvxroot.h>

#include "hivebridge.h"
#include "internal.h"

namespace hvx::ntos::detail {
namespace {

struct LoadedDriver {
  PDRIVER_OBJECT driver;
  void* library;
};

std::mutex driverLock;
std::map<std::string, LoadedDriver>& loadedDrivers() {
  static auto* m = new std::map<std::string, LoadedDriver>;
  return *m;
}

void deleteDirectory(void* body) { static_cast<ObDirectory*>(body)->~ObDirectory(); }

void makeDirectory(std::u16string_view path) {
  auto* d = new (obAllocate(ObType::Directory, sizeof(ObDirectory), deleteDirectory)) ObDirectory;
  obInsertNamed(path, d, true);
  ObDereferenceObject(d);
}

void makeLink(PCWSTR link, PCWSTR target) {
  UNICODE_STRING l, t;
  RtlInitUnicodeString(&l, link);
  RtlInitUnicodeString(&t, target);
  IoCreateSymbolicLink(&l, &t);
}

void deleteDriver(void* body) {
  auto* d = static_cast<PDRIVER_OBJECT>(body);
  if (d->DriverExtension) ExFreePool(d->DriverExtension);
  if (d->DriverName.Buffer) ExFreePool(d->DriverName.Buffer);
}

PWSTR poolString(std::u16string_view s, UNICODE_STRING* u) {
  auto* b = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, (s.size() + 1) * 2, 0x76697244));
  std::copy(s.begin(), s.end(), b);
  b[s.size()] = 0;
  u->Buffer = b;
  u->Length = static_cast<USHORT>(s.size() * 2);
  u->MaximumLength = static_cast<USHORT>(s.size() * 2 + 2);
  return b;
}

std::uint32_t dwordOf(const std::vector<HiveValue>& values, const char* name, std::uint32_t fallback) {
  for (auto& v : values)
    if (v.name == name && v.data.size() >= 4)
      return static_cast<std::uint32_t>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (v.data[3] << 24));
  return fallback;
}

// "\SystemRoot\System32\drivers\hvxsfrdr.sys", "hvxsfrdr.sys" or "libhvxsfrdr.so" name the
// library hvxsfrdr.
std::string libraryName(const std::vector<HiveValue>& values, const std::string& key) {
  std::string image;
  for (auto& v : values)
    if (v.name == "ImagePath") image.assign(v.data.begin(), v.data.end());
  image = image.substr(0, image.find('\0'));
  if (image.empty()) return key;
  std::size_t slash = image.find_last_of("\\/");
  if (slash != std::string::npos) image = image.substr(slash + 1);
  std::size_t dot = image.rfind('.');
  if (dot != std::string::npos) image = image.substr(0, dot);
  if (image.rfind("lib", 0) == 0 && image.size() > 3) image = image.substr(3);
  return image;
}

}  // namespace

void klog(const char* format, ...) {
  static std::mutex logLock;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> g(logLock);
  std::FILE* f = std::fopen((hvx::workstationDir("log") / "hvxkernel.log").c_str(), "a");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::fprintf(f, "%s %s\n", stamp, text);
  std::fclose(f);
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {

void kernelStart() {
  static std::once_flag once;
  std::call_once(once, [] {
    makeDirectory(u"\\Device");
    makeDirectory(u"\\??");
    makeDirectory(u"\\Driver");
    makeDirectory(u"\\FileSystem");
    makeLink(u"\\DosDevices", u"\\??");
    uncRouterStart();
  });
}

NTSTATUS loadDriver(std::string_view name, std::string_view folder) {
  kernelStart();
  std::string key(name);
  std::lock_guard<std::mutex> g(driverLock);
  if (loadedDrivers().count(key)) return STATUS_OBJECT_NAME_COLLISION;
  std::filesystem::path dir = folder.empty() ? hvx::libraryDir() : std::filesystem::path(folder);
  std::filesystem::path file = dir / ("lib" + key + ".so");
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    klog("driver %s: %s", key.c_str(), dlerror());
    return STATUS_DLL_NOT_FOUND;
  }
  auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(dlsym(library, "DriverEntry"));
  if (!entry) {
    dlclose(library);
    return STATUS_PROCEDURE_NOT_FOUND;
  }
  auto* d = static_cast<PDRIVER_OBJECT>(obAllocate(ObType::Driver, sizeof(DRIVER_OBJECT), deleteDriver));
  d->Type = 4;
  d->Size = sizeof(DRIVER_OBJECT);
  d->DriverInit = entry;
  d->DriverStart = library;
  for (auto& f : d->MajorFunction) f = ioInvalidRequest;
  d->DriverExtension =
      static_cast<PDRIVER_EXTENSION>(ExAllocatePoolWithTag(NonPagedPool, sizeof(DRIVER_EXTENSION), 0x76697244));
  std::memset(d->DriverExtension, 0, sizeof(DRIVER_EXTENSION));
  d->DriverExtension->DriverObject = d;
  std::u16string wide = widen(key);
  poolString(u"\\Driver\\" + wide, &d->DriverName);
  NTSTATUS s = obInsertNamed(u"\\Driver\\" + wide, d, true);
  if (!NT_SUCCESS(s)) {
    ObDereferenceObject(d);
    dlclose(library);
    return s;
  }
  std::u16string registryPath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + wide;
  UNICODE_STRING path{static_cast<USHORT>(registryPath.size() * 2), static_cast<USHORT>(registryPath.size() * 2),
                      registryPath.data()};
  // DriverEntry runs in a system thread of its own, as the system loads drivers.
  PKTHREAD loader = newThread(systemProcess(), 0);
  PKTHREAD previous = setCurrentThread(loader);
  try {
    s = entry(d, &path);
  } catch (const NtStatusError& e) {
    s = e.status();
  }
  setCurrentThread(previous);
  deleteThread(loader);
  for (PDEVICE_OBJECT dev = d->DeviceObject; dev; dev = dev->NextDevice) dev->Flags &= ~DO_DEVICE_INITIALIZING;
  if (!NT_SUCCESS(s)) {
    klog("driver %s: DriverEntry returned 0x%08X", key.c_str(), static_cast<unsigned>(s));
    obRemoveName(d);
    ObDereferenceObject(d);
    return s;
  }
  loadedDrivers()[key] = LoadedDriver{d, library};
  klog("driver %s loaded", key.c_str());
  return s;
}

NTSTATUS unloadDriver(std::string_view name) {
  std::lock_guard<std::mutex> g(driverLock);
  auto it = loadedDrivers().find(std::string(name));
  if (it == loadedDrivers().end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  PDRIVER_OBJECT d = it->second.driver;
  if (!d->DriverUnload) return STATUS_INVALID_DEVICE_REQUEST;
  PKTHREAD unloader = newThread(systemProcess(), 0);
  PKTHREAD previous = setCurrentThread(unloader);
  d->DriverUnload(d);
  setCurrentThread(previous);
  deleteThread(unloader);
  obRemoveName(d);
  ObDereferenceObject(d);
  // The library stays mapped: work items or file objects of the driver may still run its code.
  loadedDrivers().erase(it);
  return STATUS_SUCCESS;
}

int loadRegisteredDrivers() {
  const std::string services = "SYSTEM\\CurrentControlSet\\Services";
  std::vector<std::string> keys;
  if (!hiveSubkeys(HiveRoot::Machine, services, &keys)) return 0;
  std::vector<std::pair<std::uint32_t, std::string>> order;
  std::map<std::string, std::string> libraries;
  for (auto& k : keys) {
    std::vector<HiveValue> values;
    if (!hiveReadValues(HiveRoot::Machine, services + "\\" + k, &values)) continue;
    std::uint32_t type = dwordOf(values, "Type", 0), start = dwordOf(values, "Start", 4);
    if ((type != 1 && type != 2) || start > 2) continue;
    order.emplace_back(start, k);
    libraries[k] = libraryName(values, k);
  }
  std::sort(order.begin(), order.end());
  int loaded = 0;
  for (auto& [start, k] : order) {
    NTSTATUS s = loadDriver(libraries[k]);
    if (NT_SUCCESS(s)) {
      loaded++;
    } else {
      klog("service %s (library %s) not started: 0x%08X", k.c_str(), libraries[k].c_str(), static_cast<unsigned>(s));
    }
  }
  return loaded;
}

}  // namespace hvx::ntos

extern "C" {

ULONG DbgPrint(PCSTR format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  klog("%s", text);
  return static_cast<ULONG>(n < 0 ? 0 : n);
}

}  // extern "C"
