// The in-process host workstation of the end-to-end tests.
#include "hostfixture.h"

#include <snanode.h>
#include <systemlist.h>

namespace commtest {

HostWorkstation::HostWorkstation(const std::string& users, const std::string& faults) {
  served_ = root_.path() / "served";
  std::filesystem::create_directories(served_);
  hvxhost::HostOptions options;
  options.root = served_;
  options.usersText = users;
  options.faultsText = faults;
  host_ = std::make_unique<hvxhost::Host>(options);
  if (!host_->start(&error)) return;
  hvx::sna::NodeConfig node;
  node.state = hvx::sna::NodeState::ACTIVE;
  hvx::sna::PartnerLu partner;
  partner.alias = kSystem;
  partner.fqName = std::string("HVXNET.") + kSystem;
  partner.port = host_->port();
  partner.description = "1 test host";
  node.partners.push_back(partner);
  if (hvx::sna::writeNodeConfig(node) != hvx::sna::NodeResult::OK) {
    error = "node configuration not written";
    return;
  }
  SystemList list;
  list.append(new SystemRec(kSystem, std::string("HVXNET.") + kSystem));
  SystemListFromRegistry registry(list);
  registry.write();
  started_ = registry.status() == 0;
  if (!started_) error = "registry list not written";
}

HostWorkstation::~HostWorkstation() {
  if (host_) host_->stop();
}

void HostWorkstation::remember(const std::string& userId, const std::string& password) {
  SystemListFromRegistry list;
  if (list.addUserId(kSystem, userId, password) == 1) list.write();
}

std::string HostWorkstation::rememberedUser() {
  SystemListFromRegistry list;
  return list.whatIsUserid(kSystem);
}

std::string HostWorkstation::rememberedPassword() {
  SystemListFromRegistry list;
  return list.whatIsUserpw(kSystem);
}

}  // namespace commtest
