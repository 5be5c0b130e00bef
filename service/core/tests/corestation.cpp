// The client core's test workstation.
#include "corestation.h"

#include <fstream>
#include <sstream>

#include "globalview.h"
#include "hvxroot.h"
#include "kfgstore.h"
#include "snanode.h"
#include "systemlist.h"

namespace coretest {

CoreStation::CoreStation(const std::string& faults, const std::string& users) {
  served_ = root_.path() / "served";
  log_ = root_.path() / "host.log";
  std::filesystem::create_directories(served_);
  hvxhost::HostOptions options;
  options.root = served_;
  options.usersText = users;
  options.faultsText = faults;
  options.logFile = log_;
  host_ = std::make_unique<hvxhost::Host>(options);
  if (!host_->start(&error)) return;

  hvx::sna::NodeConfig node;
  node.state = hvx::sna::NodeState::ACTIVE;
  node.activeConfiguration = "NodeCfg";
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
  std::ofstream(hvx::konfig::storeFile("KFGSTORE.DAT"), std::ios::binary | std::ios::trunc)
      << "CONFIGURATION NodeCfg { SHARED_FOLDERS { } }\n";
  hvx::setWorkstationSetting("default_configuration", "NodeCfg");
  GlobalView::InitConfig();

  SystemListFromRegistry remembered;
  if (remembered.addUserId(kSystem, "ALICE", "SECRET1") == 1) remembered.write();
  started_ = true;
}

CoreStation::~CoreStation() {
  if (host_) host_->stop();
}

std::unique_ptr<HostSession> CoreStation::newSession(const char* name) {
  std::u16string n;
  for (const char* p = name; *p; ++p) n.push_back(static_cast<char16_t>(*p));
  PiBsString system(n), alt(n), connect(n);
  auto s = std::make_unique<HostSession>(system, alt, connect);
  s->setExchangeOptions(2);
  return s;
}

std::vector<std::string> CoreStation::logLines() const {
  std::vector<std::string> lines;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> CoreStation::requests() const {
  std::vector<std::string> names;
  for (const std::string& line : logLines()) {
    std::size_t at = line.find(" fid=0x");
    if (at == std::string::npos || line.find(" #") == std::string::npos) continue;
    std::istringstream rest(line.substr(at + 11));
    std::string name;
    rest >> name;
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> CoreStation::requestsSince(std::size_t from) const {
  std::vector<std::string> all = requests();
  if (from >= all.size()) return {};
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

void SessionTest::start(const std::string& faults) {
  session.reset();
  station.reset();
  station = std::make_unique<CoreStation>(faults);
  ASSERT_TRUE(station->started()) << station->error;
  prepare(station->served());
  session = CoreStation::newSession();
  ASSERT_EQ(session->connect(), CLIENT_OK);
}

std::uint32_t heldReferences(const HostSession& session) {
  std::uint32_t n = 0;
  for (const auto& e : session.liveDirectories()) n += e->useCount;
  return n;
}

}  // namespace coretest
