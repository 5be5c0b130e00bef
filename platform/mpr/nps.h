// The provider handles the router gives Windows 95 providers while it loads them.
#pragma once

#include <npapi.h>

#include <string>

namespace hvx::mpr {

// Gives a provider a new handle that keeps its "Name" for the life of the process, and
// makes it the handle NPSGetProviderHandleA answers on this thread while the scope lasts
// (the provider's library is loaded inside it); afterwards the last handle given.
class ProviderLoading {
 public:
  explicit ProviderLoading(const std::string& name);
  ~ProviderLoading();
  ProviderLoading(const ProviderLoading&) = delete;
  ProviderLoading& operator=(const ProviderLoading&) = delete;

  HPROVIDER handle() const { return handle_; }

 private:
  HPROVIDER handle_;
  HPROVIDER previous_;
};

}  // namespace hvx::mpr
