// The session's working-directory handles against the simulated host: longest-prefix lookup,
// counted release, lifetime across a reconnection, retiring, and the known-directory test;
// counts return to where they started and every host handle is deleted once.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "corestation.h"

using namespace coretest;

namespace {

class WorkingDirectories : public SessionTest {
 protected:
  void prepare(const std::filesystem::path& served) override {
    for (const char* d : {"A/B", "AB", "ZPOSIXFS/Data", "C"}) std::filesystem::create_directories(served / d);
  }
  // A handle for an absolute directory path, made below the entry the lookup finds.
  PiBsWDH* make(const char16_t* dir) {
    PiBsString p(dir);
    PiBsWDH* base = session->findWorkingDirectory(p);
    PiBsWDH* w = nullptr;
    EXPECT_EQ(session->createWorkingDirectory(p, base, &w), CLIENT_OK) << static_cast<int>(p.text.size());
    session->releaseWorkingDirectory(base);
    return w;
  }
  PiBsWDH* root() {
    for (const auto& e : session->liveDirectories())
      if (e->handle == 1) return e.get();
    return nullptr;
  }
  // DeleteWDH handles in the host's log, with how often each was named.
  std::map<std::string, int> deletedHandles() const {
    std::map<std::string, int> n;
    for (const std::string& line : station->logLines()) {
      std::size_t at = line.find("DeleteWDH wdh=");
      if (at != std::string::npos) ++n[line.substr(at + 14)];
    }
    return n;
  }
};

}  // namespace

TEST_F(WorkingDirectories, LongestPrefixLookup) {
  PiBsWDH* a = make(u"/A");
  PiBsWDH* ab = make(u"/A/B");
  PiBsWDH* posix = make(u"/ZPOSIXFS/Data");
  ASSERT_TRUE(a && ab && posix);
  EXPECT_EQ(a->path.text, u"/A/");
  EXPECT_EQ(posix->path.text, u"/ZPOSIXFS/Data/");
  struct Case {
    const char16_t* path;
    const char16_t* entry;  // the entry's path; the root for "/"
    const char16_t* rest;
  };
  const Case cases[] = {
      {u"/a/b/c.txt", u"/A/B/", u"c.txt"},
      {u"/a/bx", u"/A/", u"bx"},
      {u"/A/B", u"/A/", u"B"},
      {u"/x/y", u"/", u"x/y"},
      {u"", u"/", u""},
      {u"relative/name", u"/", u"relative/name"},  // no match: the root, not cut
      {u"/zposixfs/Data/f", u"/ZPOSIXFS/Data/", u"f"},
      {u"/zposixfs/data/f", u"/", u"zposixfs/data/f"},
      {u"/zposixfs", u"/", u"zposixfs"},
  };
  for (const Case& c : cases) {
    PiBsString p(c.path);
    std::uint32_t before = heldReferences(*session);
    PiBsWDH* e = session->findWorkingDirectory(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path.text, std::u16string(c.entry)) << std::string(p.text.begin(), p.text.end());
    EXPECT_EQ(p.text, std::u16string(c.rest));
    EXPECT_EQ(heldReferences(*session), before + 1) << "every lookup is a reference, the root's too";
    session->releaseWorkingDirectory(e);
    EXPECT_EQ(heldReferences(*session), before);
  }
  for (PiBsWDH* e : {a, ab, posix}) session->releaseWorkingDirectory(e);
  flush();
  EXPECT_EQ(station->host().workingDirectoriesHeld(), 0u);
  EXPECT_EQ(session->liveDirectories().size(), 1u);
  EXPECT_EQ(root()->useCount, 1u) << "the root keeps the list's own reference";
}

TEST_F(WorkingDirectories, ReleaseAndTheEmptyRelativePath) {
  PiBsWDH* a = make(u"/A");
  ASSERT_NE(a, nullptr);
  std::uint32_t handle = a->handle;
  // An empty relative path is the base itself, one reference more: no second entry.
  PiBsString empty;
  PiBsWDH* same = nullptr;
  std::size_t before = station->requests().size();
  ASSERT_EQ(session->createWorkingDirectory(empty, a, &same), CLIENT_OK);
  EXPECT_EQ(same, a);
  EXPECT_EQ(a->useCount, 2u);
  EXPECT_EQ(station->requests().size(), before) << "nothing sent";

  session->releaseWorkingDirectory(same);
  EXPECT_EQ(station->host().workingDirectoriesHeld(), 1u);
  session->releaseWorkingDirectory(a);  // the last reference: DeleteWDH, no reply awaited
  flush();
  EXPECT_EQ(station->requestsSince(before), (std::vector<std::string>{"DeleteWDH", "Noop"}));
  EXPECT_EQ(deletedHandles()[std::to_string(handle)], 1);
  EXPECT_EQ(session->liveDirectories().size(), 1u);

  // An entry told not to delete on release goes without a request.
  PiBsWDH* c = make(u"/C");
  c->deleteOnRelease = 0;
  before = station->requests().size();
  session->releaseWorkingDirectory(c);
  flush();
  EXPECT_EQ(station->requestsSince(before), std::vector<std::string>{"Noop"});
  before = station->requests().size();
  EXPECT_EQ(session->liveDirectories().size(), 1u);

  // The root's last reference sends nothing and the root stays; an unknown entry changes nothing.
  PiBsWDH* r = root();
  session->releaseWorkingDirectory(r);
  PiBsWDH stranger(PiBsString(u"/Q/"), 77);
  session->releaseWorkingDirectory(&stranger);
  session->releaseWorkingDirectory(nullptr);
  flush();
  EXPECT_EQ(station->requestsSince(before), std::vector<std::string>{"Noop"});
  EXPECT_EQ(root(), r);
  EXPECT_EQ(stranger.useCount, 1u);
}

TEST_F(WorkingDirectories, HolderOfAHandleFromAConversationGoneNamesItsFileByFullPath) {
  start("drop 3\n");  // Exsat, CreateWDH, then the line drops
  std::filesystem::create_directories(station->served() / "A" / "B");
  std::ofstream(station->served() / "A" / "f.txt") << "data";
  PiBsWDH* a = make(u"/A");
  ASSERT_NE(a, nullptr);
  PiBsString path, name(u"f.txt");
  PathObject holder('E', path, name, a);  // takes the reference
  holder.setSession(session.get());
  EXPECT_EQ(session->noop(), CLIENT_COMM_FAILURE);
  session->allowReconnect();
  EXPECT_EQ(session->noop(), CLIENT_OK);
  EXPECT_EQ(session->detachedDirectoryCount(), 1u);
  EXPECT_EQ(station->host().workingDirectoriesHeld(), 0u);

  PiBsAttr attr;
  EXPECT_EQ(holder.getAttributes(&attr), CLIENT_OK);
  EXPECT_EQ(attr.size, 4u);
  std::vector<std::string> lines = station->logLines();
  EXPECT_NE(lines.back().find("wdh=1 "), std::string::npos) << lines.back();
  std::size_t before = station->requests().size();
  holder.setWDH(nullptr);
  EXPECT_EQ(session->detachedDirectoryCount(), 0u) << "memory goes with the last holder";
  flush();
  EXPECT_EQ(station->requestsSince(before), std::vector<std::string>{"Noop"})
      << "a stale handle is never deleted on the host";
}

TEST_F(WorkingDirectories, RetiringCoversTheDirectoryAndEverythingBelow) {
  std::ofstream(station->served() / "x") << "top";
  std::ofstream(station->served() / "A" / "B" / "x") << "below";
  PiBsWDH* a = make(u"/A");
  PiBsWDH* ab = make(u"/A/B");
  PiBsWDH* other = make(u"/AB");
  ASSERT_TRUE(a && ab && other);
  PiBsString path, name(u"x");
  FileObject holder('E', path, name, ab);
  holder.setSession(session.get());

  std::size_t before = station->requests().size();
  session->retireWorkingDirectories(PiBsString(u"/a/"));
  flush();
  EXPECT_EQ(station->requestsSince(before), (std::vector<std::string>{"DeleteWDH", "DeleteWDH", "Noop"}));
  EXPECT_EQ(station->host().workingDirectoriesHeld(), 1u) << "/AB/ is not below /A/";
  std::filesystem::rename(station->served() / "A", station->served() / "MOVED");

  // The retired entry keeps its old path: the delete names /A/B/x, never /x.
  EXPECT_NE(holder.deleteFile(), CLIENT_OK);
  EXPECT_TRUE(std::filesystem::exists(station->served() / "x"));
  EXPECT_TRUE(std::filesystem::exists(station->served() / "MOVED" / "B" / "x"));
  // Lookups skip retired entries.
  PiBsString p(u"/A/B/y");
  PiBsWDH* found = session->findWorkingDirectory(p);
  EXPECT_EQ(found->handle, 1u);
  session->releaseWorkingDirectory(found);

  session->releaseWorkingDirectory(a);
  session->releaseWorkingDirectory(other);
  holder.setWDH(nullptr);
  flush();
  EXPECT_EQ(session->detachedDirectoryCount(), 0u);
  EXPECT_EQ(station->host().workingDirectoriesHeld(), 0u);
  for (const auto& [handle, times] : deletedHandles()) EXPECT_EQ(times, 1) << "handle " << handle;
  EXPECT_EQ(deletedHandles().size(), 3u);
}

TEST_F(WorkingDirectories, KnownDirectoryNeedsAPathBoundary) {
  EXPECT_EQ(session->isKnownDirectory(PiBsString(u"/AB")), 0) << "no entries yet";
  PiBsWDH* ab = make(u"/AB");
  struct Case {
    const char16_t* path;
    int known;
  };
  const Case onlyAB[] = {{u"/A", 0}, {u"/ab", 1}, {u"/AB/", 1}, {u"/A/C", 0}, {u"", 0}};
  for (const Case& c : onlyAB) EXPECT_EQ(session->isKnownDirectory(PiBsString(c.path)), c.known);
  PiBsWDH* b = make(u"/A/B");
  const Case both[] = {{u"/a", 1}, {u"/A/", 1}, {u"/A/B", 1}, {u"/A/C", 0}, {u"/A/BC", 0}};
  for (const Case& c : both) EXPECT_EQ(session->isKnownDirectory(PiBsString(c.path)), c.known);
  session->releaseWorkingDirectory(ab);
  session->releaseWorkingDirectory(b);
}
