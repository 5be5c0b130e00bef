// A served tree and store in a fresh folder per test, and the file server over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "builder.h"
#include "hvxtest.h"

namespace hostfs_test {

class HostFsTest : public ::testing::Test {
 protected:
  HostFsTest() : tree_(temp_.path() / "tree"), storeDir_(temp_.path() / "store") {
    std::filesystem::create_directories(tree_);
    server_ = std::make_unique<hvxhost::fs::FileServer>(tree_, storeDir_);
  }
  // A fresh server over the same tree and store, as after a restart of the host.
  void restart() {
    server_.reset();
    server_ = std::make_unique<hvxhost::fs::FileServer>(tree_, storeDir_);
  }
  void put(const std::filesystem::path& rel, const std::string& content) {
    std::filesystem::create_directories((tree_ / rel).parent_path());
    std::ofstream(tree_ / rel, std::ios::binary) << content;
  }
  std::string get(const std::filesystem::path& rel) {
    std::ifstream in(tree_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  hvxhost::fs::FileServer& server() { return *server_; }

  hvx::test::TempRoot temp_;
  std::filesystem::path tree_, storeDir_;
  std::unique_ptr<hvxhost::fs::FileServer> server_;
};

}  // namespace hostfs_test
