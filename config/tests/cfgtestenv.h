// Test fixture of the configuration view: a fresh workstation root with a store file, a node
// configuration, the default configuration name and the message log read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "globalview.h"
#include "hvxroot.h"
#include "hvxtest.h"
#include "hvxwin32.h"
#include "kfgstore.h"
#include "snanode.h"
#include "xelvlog_reader.h"

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hvx::win32::clearMissingLibraries();
    setDefaultConfiguration("Office");
  }
  void TearDown() override {
    GlobalView::stopWatcher();
    hvx::win32::clearMissingLibraries();
  }

  void writeStore(const std::string& text) {
    std::ofstream out(hvx::konfig::storeFile("KFGSTORE.DAT"), std::ios::binary | std::ios::trunc);
    out << text;
  }
  void setDefaultConfiguration(const std::string& name) {
    ASSERT_TRUE(hvx::setWorkstationSetting("default_configuration", name));
  }
  // A node with an active configuration (empty: none) and partner LUs.
  void writeNode(const std::string& active, std::vector<hvx::sna::PartnerLu> partners) {
    hvx::sna::NodeConfig node;
    node.state = hvx::sna::NodeState::ACTIVE;
    node.activeConfiguration = active;
    node.partners = std::move(partners);
    ASSERT_EQ(hvx::sna::writeNodeConfig(node), hvx::sna::NodeResult::OK);
  }

  // The first inserts of the messages 519 (or another number) the library logged.
  static std::vector<std::string> loggedCodes(std::uint32_t message = 519) {
    std::vector<std::string> codes;
    for (const auto& m : xelvlog::readMessageLog()) {
      if (m.component == 133 && m.message == message) codes.push_back(m.inserts.empty() ? "" : m.inserts[0]);
    }
    return codes;
  }
  static bool logged(const std::string& code) {
    for (const auto& c : loggedCodes()) {
      if (c == code) return true;
    }
    return false;
  }

  // The view's systems as "alias=name" texts.
  static std::vector<std::string> systemsOf(const SystemList& list) {
    std::vector<std::string> out;
    std::uint32_t n = 0;
    for (auto* link = list.first(); link != nullptr && n < list.count(); link = link->next, ++n) {
      out.push_back(link->item->alias + "=" + link->item->systemName);
    }
    return out;
  }
  // The registry list as "alias=name:userid:password" texts.
  static std::vector<std::string> registryList() {
    SystemListFromRegistry reg;
    EXPECT_EQ(reg.status(), 0u);
    std::vector<std::string> out;
    std::uint32_t n = 0;
    const SystemList& list = reg.systems();
    for (auto* link = list.first(); link != nullptr && n < list.count(); link = link->next, ++n) {
      const SystemRec& r = *link->item;
      out.push_back(r.alias + "=" + r.systemName + ":" + r.userId + ":" + r.password);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static void remember(const std::string& system, const std::string& user, const std::string& password) {
    SystemListFromRegistry reg;
    ASSERT_EQ(reg.addUserId(system, user, password), 1);
    reg.write();
    ASSERT_EQ(reg.status(), 0u);
  }

  static std::vector<std::string> extensionsOf(const GlobalView& view) {
    std::vector<std::string> out;
    std::uint32_t n = 0;
    for (auto* link = view.extensions().first(); link != nullptr && n < view.extensions().count();
         link = link->next, ++n) {
      std::string s;
      for (char16_t c : link->item->text) s += c < 0x80 ? static_cast<char>(c) : '?';
      out.push_back(s);
    }
    return out;
  }

  hvx::test::TempRoot root_;
};
