// The cost of a request that changes the host's store, at two store sizes: 32 clients, each
// changing a file's attributes and then listing it, over 500 and over 5,000 files. The cost per
// request must not grow with the store (each change is one journal line, not a rewrite).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/builder.h"
#include "hvxhost_fs.h"
#include "hvxtest.h"

namespace {

using hostfs_test::Bytes;

struct Served {
  std::unique_ptr<hvx::test::TempRoot> root;
  std::unique_ptr<hvxhost::fs::FileServer> server;
  int files = 0;
};

Served& served() {
  static Served s;
  return s;
}

std::u16string fileName(int i) {
  std::string n = "F" + std::to_string(10000 + i) + ".TXT";
  return std::u16string(n.begin(), n.end());
}

// A tree of `files` files whose records are all in the store already (listed once).
void prepare(int files) {
  Served& s = served();
  s.server.reset();
  s.root = std::make_unique<hvx::test::TempRoot>();
  const auto tree = s.root->path() / "tree";
  std::filesystem::create_directories(tree);
  for (int i = 0; i < files; ++i) {
    std::u16string n = fileName(i);
    std::ofstream(tree / std::string(n.begin(), n.end())) << "x";
  }
  s.server = std::make_unique<hvxhost::fs::FileServer>(tree, s.root->path() / "store");
  s.files = files;
  hvxhost::fs::FsConversation c(*s.server, "BENCH");
  std::vector<std::vector<std::uint8_t>> replies;
  c.handle(hostfs_test::listReq(1, u"*"), replies);
}

void changeAndList(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  if (state.thread_index() == 0) prepare(files);
  // Every thread is one client with its own conversation.
  hvxhost::fs::FsConversation* conversation = nullptr;
  std::unique_ptr<hvxhost::fs::FsConversation> own;
  std::uint32_t n = static_cast<std::uint32_t>(state.thread_index()) * 7919u;
  std::vector<std::vector<std::uint8_t>> replies;
  for (auto _ : state) {
    if (!conversation) {
      own = std::make_unique<hvxhost::fs::FsConversation>(*served().server, "BENCH");
      conversation = own.get();
    }
    std::u16string name = fileName(static_cast<int>(n++ % static_cast<std::uint32_t>(files)));
    replies.clear();
    conversation->handle(hostfs_test::changeAttrReq(1, name, 0, 0x30000000u + n, 0, 0, 0), replies);
    conversation->handle(hostfs_test::listReq(1, name), replies);
    if (replies.size() != 2) state.SkipWithError("a request was not answered");
  }
  state.SetItemsProcessed(state.iterations() * 2);
  own.reset();
  if (state.thread_index() == 0) state.counters["files"] = files;
}

BENCHMARK(changeAndList)->Arg(500)->Arg(5000)->Threads(32)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
