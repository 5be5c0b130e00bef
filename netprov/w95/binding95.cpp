// The Windows 95 binding's choices for the core.
#include "binding95.h"

#include "npentries95.h"
#include "npmessages.h"
#include "remotefiles.h"
#include "uncname.h"

namespace hvx::np9 {

namespace {

constexpr DWORD kSystemsUsage = 10;
constexpr DWORD kFoldersUsage = 5;
constexpr DWORD kConnectableUsage = 5;
constexpr std::uint32_t kConfiguredCreateLine = 5244;
constexpr std::uint32_t kConfiguredCloseLine = 5240;
constexpr std::uint32_t kCoexistenceLine = 2455;

void takeEntry(const WIN32_FIND_DATAA& data, np::FoundName& found) {
  found.name = np::fromAnsi(data.cFileName);
  found.attributes = data.dwFileAttributes;
}

class Win95Binding final : public np::ProviderBinding {
 public:
  const np::BindingValues& values() const override {
    static const np::BindingValues values{
        true, kSystemsUsage, kFoldersUsage, kConnectableUsage, true, {kConfiguredCreateLine, kConfiguredCloseLine}};
    return values;
  }

  DWORD attributesOf(std::u16string_view remoteName) const override {
    const std::string name = np::toAnsi(remoteName);
    touchServer(name);
    return remoteFiles().getAttributes(name.c_str());
  }

  HANDLE findFirst(std::u16string_view pattern, np::FoundName& found) const override {
    const std::string name = np::toAnsi(pattern);
    touchServer(name);
    WIN32_FIND_DATAA data{};
    HANDLE search = remoteFiles().findFirst(name.c_str(), &data);
    if (search != INVALID_HANDLE_VALUE && search != nullptr) takeEntry(data, found);
    return search;
  }

  bool findNext(HANDLE search, np::FoundName& found) const override {
    WIN32_FIND_DATAA data{};
    if (!remoteFiles().findNext(search, &data)) return false;
    takeEntry(data, found);
    return true;
  }

  void findClose(HANDLE search) const override { remoteFiles().findClose(search); }

  void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second) const override {
    np::logFailure(line, first, second);
  }

  void showCoexistence() const override { np::displayPlain(np::kMsgCoexistence, MSG_SEV_WARNING, kCoexistenceLine); }
};

}  // namespace

const np::ProviderBinding& binding95() {
  static const Win95Binding binding;
  return binding;
}

}  // namespace hvx::np9
