// A fresh workstation with the simulated host running in-process and the SNA node pointing the
// partner "MXHOST" at it; the host system "MXHOST" is listed in the registry.
#pragma once

#include <memory>
#include <string>

#include <hvxhost.h>
#include <hvxtest.h>

namespace commtest {

class HostWorkstation {
 public:
  // users: the host's user table text; served: the folder the file server serves.
  explicit HostWorkstation(const std::string& users, const std::string& faults = "");
  ~HostWorkstation();

  bool started() const { return started_; }
  hvxhost::Host& host() { return *host_; }
  const std::filesystem::path& served() const { return served_; }
  std::string error;

  static constexpr const char* kSystem = "MXHOST";

  // Remembers credentials for the system in the registry list, as an earlier sign-on would.
  static void remember(const std::string& userId, const std::string& password);
  static std::string rememberedUser();
  static std::string rememberedPassword();

 private:
  hvx::test::TempRoot root_;
  std::filesystem::path served_;
  std::unique_ptr<hvxhost::Host> host_;
  bool started_ = false;
};

}  // namespace commtest
