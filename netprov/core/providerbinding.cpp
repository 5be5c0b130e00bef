// The NT binding's choices for the core: wide file calls and the NT provider's messages.
#include "providerbinding.h"

#include "npmessages.h"

namespace hvx::np {

namespace {

void takeEntry(const WIN32_FIND_DATAW& data, FoundName& found) {
  found.name = data.cFileName;
  found.attributes = data.dwFileAttributes;
}

class NtBinding final : public ProviderBinding {
 public:
  const BindingValues& values() const override {
    static const BindingValues values{false, 2, 1, 1, false, {}};
    return values;
  }

  DWORD attributesOf(std::u16string_view remoteName) const override {
    std::u16string name(remoteName);
    return GetFileAttributesW(name.c_str());
  }

  HANDLE findFirst(std::u16string_view pattern, FoundName& found) const override {
    std::u16string name(pattern);
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(name.c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) takeEntry(data, found);
    return search;
  }

  bool findNext(HANDLE search, FoundName& found) const override {
    WIN32_FIND_DATAW data{};
    if (!FindNextFileW(search, &data)) return false;
    takeEntry(data, found);
    return true;
  }

  void findClose(HANDLE search) const override { FindClose(search); }

  void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second) const override {
    hvx::np::logFailure(line, first, second);
  }

  void showCoexistence() const override { logPlain(kMsgCoexistence, __LINE__); }
};

}  // namespace

const ProviderBinding& ntBinding() {
  static const NtBinding binding;
  return binding;
}

}  // namespace hvx::np
