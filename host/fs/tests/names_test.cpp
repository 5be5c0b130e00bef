// Names: resolution against working-directory handles, case rules, the root's boundary,
// directories, copy and move.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "fixture.h"

namespace hostfs_test {
namespace {

class NamesTest : public HostFsTest {};

TEST_F(NamesTest, NamesNeverReachOutsideTheServedRoot) {
  std::filesystem::path outside = temp_.path() / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  std::filesystem::create_directories(tree_ / "A");
  put("A/INSIDE.TXT", "inside");
  std::filesystem::create_symlink(outside, tree_ / "OUTLINK");
  std::filesystem::create_symlink(outside / "secret.txt", tree_ / "A/SECRET.LNK");
  std::filesystem::create_symlink(tree_ / "A", tree_ / "INLINK");

  Client c(server());
  std::uint32_t wdhA = c.createWdh(1, u"A");
  const std::u16string escapes[] = {
      u"../outside/secret.txt",
      u"A/../../outside/secret.txt",
      u"/../outside/secret.txt",
      u"\\..\\outside\\secret.txt",
      u"OUTLINK/secret.txt",
      u"A/SECRET.LNK",
      u"..",
      u"A/..",
  };
  for (const auto& name : escapes) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    for (const Bytes& req :
         {openReq(1, name, 8, 1, 0), openReq(1, name, 2, 3, 0), nameReq(0x000C, 2, 1, name), listReq(1, name),
          nameReq(0x0012, 1, 1, name), nameReq(0x000D, 1, 1, name), copyMoveReq(0x0001, 1, u"A/INSIDE.TXT", 1, name, 1),
          copyMoveReq(0x000F, 1, name, 1, u"STOLEN.TXT", 0)}) {
      Reply r = c.one(req);
      EXPECT_EQ(r.replyId, 0x8001);
      EXPECT_TRUE(r.code() == 2 || r.code() == 3 || r.code() == 5) << "code " << r.code();
    }
  }
  // Relative to a working directory, ".." does not climb either.
  EXPECT_EQ(c.one(openReq(wdhA, u"../A/INSIDE.TXT", 8, 1, 0)).code(), 5);
  // An absolute name starts at the served root, never at the machine's.
  EXPECT_EQ(c.one(openReq(wdhA, u"/etc/passwd", 8, 1, 0)).code(), 3);
  // Nothing outside was touched, and nothing was made there.
  std::ifstream in(outside / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
  EXPECT_FALSE(std::filesystem::exists(tree_ / "STOLEN.TXT"));
  // A link that stays inside the root is followed.
  std::uint32_t h = c.open(1, u"INLINK/INSIDE.TXT", 8, 1, 0);
  EXPECT_EQ(c.read(h, 0, 10), "inside");
  c.close(h);
}

TEST_F(NamesTest, MatchingIgnoresCaseExceptBelowThePosixFileSystem) {
  put("Dir/Mixed.Txt", "m");
  put("ZPOSIXFS/Data/file", "p");
  Client c(server());
  struct Case {
    std::u16string name;
    std::uint16_t code;  // 0: found
  };
  const Case cases[] = {
      {u"DIR/MIXED.TXT", 0},       {u"dir/mixed.txt", 0},      {u"/DIR/MIXED.TXT", 0},     {u"zposixfs/Data/file", 0},
      {u"/ZPOSIXFS/Data/file", 0}, {u"ZPOSIXFS/data/file", 3}, {u"ZPOSIXFS/Data/FILE", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name.begin(), k.name.end()));
    Reply r = c.one(openReq(1, k.name, 8, 1, 0));
    if (k.code == 0) {
      ASSERT_EQ(r.replyId, 0x8002);
      c.close(r.u32(2));
    } else {
      EXPECT_EQ(r.code(), k.code);
    }
  }
  // A new file takes the spelling it was created with.
  c.close(c.open(1, u"dir/NewName.txt", 4));
  EXPECT_TRUE(std::filesystem::exists(tree_ / "Dir/NewName.txt"));
}

TEST_F(NamesTest, WorkingDirectoryHandlesBelongToTheirConversation) {
  put("TOP/SUB/F.TXT", "f");
  Client a(server()), b(server());
  std::uint32_t top = a.createWdh(1, u"TOP");
  ASSERT_NE(top, 0u);
  ASSERT_NE(top, 1u);
  std::uint32_t sub = a.createWdh(top, u"sub");
  std::uint32_t h = a.open(sub, u"F.TXT", 8, 1, 0);
  EXPECT_EQ(a.read(h, 0, 10), "f");
  a.close(h);
  EXPECT_EQ(a.one(openReq(top, u"SUB/F.TXT", 8, 1, 0)).replyId, 0x8002);
  EXPECT_EQ(b.one(openReq(top, u"SUB/F.TXT", 8, 1, 0)).code(), 6) << "another conversation's handle";
  EXPECT_EQ(a.one(nameReq(0x0012, 1, 1, u"TOP/SUB/F.TXT")).code(), 3) << "a file is no working directory";
  EXPECT_EQ(a.one(nameReq(0x0012, 1, 1, u"NOPE")).code(), 3);
  // DeleteWDH sent without a reply, as the client sends it.
  EXPECT_TRUE(a.send(Req(0x0014).u16(0x0101).u32(sub).u16(0).bytes()).empty());
  EXPECT_EQ(a.one(openReq(sub, u"F.TXT", 8, 1, 0)).code(), 6);
  EXPECT_EQ(a.one(Req(0x0014).u16(0).u32(sub).u16(0).bytes()).code(), 6) << "already gone";
}

TEST_F(NamesTest, DirectoriesAreMadeAndRemoved) {
  Client c(server());
  EXPECT_EQ(c.one(nameReq(0x000D, 1, 1, u"NEWDIR")).code(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(tree_ / "NEWDIR"));
  EXPECT_EQ(c.one(nameReq(0x000D, 1, 1, u"newdir")).code(), 4);
  EXPECT_EQ(c.one(nameReq(0x000D, 1, 1, u"MISSING/X")).code(), 3);
  put("NEWDIR/F.TXT", "x");
  EXPECT_EQ(c.one(nameReq(0x000E, 1, 1, u"NEWDIR", 10)).code(), 5) << "not empty";
  EXPECT_EQ(c.one(nameReq(0x000E, 1, 1, u"NEWDIR/F.TXT", 10)).code(), 3) << "a file is no directory";
  EXPECT_EQ(c.one(nameReq(0x000C, 2, 1, u"NEWDIR")).code(), 5) << "DeleteFile does not remove directories";
  EXPECT_EQ(c.one(nameReq(0x000C, 2, 1, u"NEWDIR/F.TXT")).code(), 0);
  EXPECT_EQ(c.one(nameReq(0x000C, 2, 1, u"NEWDIR/F.TXT")).code(), 2);
  EXPECT_EQ(c.one(nameReq(0x000E, 1, 1, u"newdir", 10)).code(), 0);
  EXPECT_FALSE(std::filesystem::exists(tree_ / "NEWDIR"));
  EXPECT_EQ(c.one(nameReq(0x000E, 1, 1, u"", 10)).code(), 5) << "the root stays";
}

TEST_F(NamesTest, MoveAndCopyAcrossWorkingDirectories) {
  put("SRC/A.TXT", "alpha");
  put("SRC/B.TXT", "beta");
  put("DST/B.TXT", "old beta");
  Client c(server());
  std::uint32_t src = c.createWdh(1, u"SRC"), dst = c.createWdh(1, u"DST");
  // The hidden attribute travels with the file.
  ASSERT_EQ(c.one(changeAttrReq(src, u"A.TXT", 0, 0, 2, 0x02, 0)).code(), 0);

  EXPECT_EQ(c.one(copyMoveReq(0x000F, src, u"A.TXT", dst, u"Moved.txt", 0)).code(), 0);
  EXPECT_FALSE(std::filesystem::exists(tree_ / "SRC/A.TXT"));
  EXPECT_EQ(get("DST/Moved.txt"), "alpha");
  Reply entry = c.one(listReq(dst, u"MOVED.TXT"));
  EXPECT_EQ(entry.u32(30), 0x02u);

  EXPECT_EQ(c.one(copyMoveReq(0x000F, src, u"B.TXT", dst, u"B.TXT", 0)).code(), 4) << "fail if it exists";
  EXPECT_EQ(c.one(copyMoveReq(0x000F, src, u"B.TXT", dst, u"b.txt", 1)).code(), 0) << "replace";
  EXPECT_EQ(get("DST/B.TXT"), "beta");
  EXPECT_EQ(c.one(copyMoveReq(0x000F, src, u"NONE.TXT", dst, u"X.TXT", 0)).code(), 2);

  // A change of spelling only.
  EXPECT_EQ(c.one(copyMoveReq(0x000F, dst, u"moved.txt", dst, u"MOVED.TXT", 0)).code(), 0);
  EXPECT_TRUE(std::filesystem::exists(tree_ / "DST/MOVED.TXT"));

  // Copy keeps the source, replaces only when the option says so.
  EXPECT_EQ(c.one(copyMoveReq(0x0001, dst, u"MOVED.TXT", src, u"COPY.TXT", 5)).code(), 0);
  EXPECT_EQ(get("SRC/COPY.TXT"), "alpha");
  EXPECT_EQ(get("DST/MOVED.TXT"), "alpha");
  EXPECT_EQ(c.one(listReq(src, u"COPY.TXT")).u32(30), 0x02u);
  EXPECT_EQ(c.one(copyMoveReq(0x0001, dst, u"B.TXT", src, u"COPY.TXT", 4)).code(), 4);
  EXPECT_EQ(c.one(copyMoveReq(0x0001, dst, u"B.TXT", src, u"COPY.TXT", 2)).code(), 0);
  EXPECT_EQ(get("SRC/COPY.TXT"), "beta");
  EXPECT_EQ(c.one(copyMoveReq(0x0001, 1, u"SRC", 1, u"SRC2", 5)).code(), 5) << "directories are not copied";

  // A directory moves with what is inside it, but not into itself.
  EXPECT_EQ(c.one(copyMoveReq(0x000F, 1, u"SRC", 1, u"SRC/INNER", 0)).code(), 5);
  EXPECT_EQ(c.one(copyMoveReq(0x000F, 1, u"SRC", dst, u"NESTED", 0)).code(), 0);
  EXPECT_EQ(get("DST/NESTED/COPY.TXT"), "beta");
}

TEST_F(NamesTest, AnExistingTargetIsReplacedOnlyWhenItMayBe) {
  put("SRC.TXT", "source");
  put("LOCKED.TXT", "read-only");
  put("BUSY.TXT", "open");
  std::filesystem::create_directories(tree_ / "FOLDER");
  Client c(server());
  ASSERT_EQ(c.one(changeAttrReq(1, u"LOCKED.TXT", 0, 0, 2, 0x01, 0)).code(), 0);
  const std::uint32_t busy = c.open(1, u"BUSY.TXT", 8, 1, 0);
  struct Case {
    std::uint16_t function;
    const char16_t* target;
    std::uint16_t option;
    std::uint16_t code;
  };
  const Case cases[] = {
      {0x0001, u"LOCKED.TXT", 5, 5},  // copy onto a read-only file
      {0x000F, u"LOCKED.TXT", 1, 5},  // move onto a read-only file
      {0x0001, u"BUSY.TXT", 5, 32},   // copy onto an open file
      {0x000F, u"BUSY.TXT", 1, 32},   // move onto an open file
      {0x0001, u"FOLDER", 5, 5},      // copy onto a directory
      {0x000F, u"FOLDER", 1, 5},      // move onto a directory
      {0x0001, u"folder", 4, 5},      // a directory refuses before the option is read
      {0x0001, u"LOCKED.TXT", 4, 4},  // a copy option that does not replace
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.one(copyMoveReq(k.function, 1, u"SRC.TXT", 1, k.target, k.option)).code(), k.code)
        << "case " << (&k - cases);
  }
  EXPECT_EQ(get("LOCKED.TXT"), "read-only");
  EXPECT_EQ(get("BUSY.TXT"), "open");
  EXPECT_EQ(get("SRC.TXT"), "source");
  EXPECT_EQ(c.close(busy), 0);
}

// A handle's folder is checked again at every request, however the tree changed after the
// handle was made: through the handle nothing outside the root is opened, made or deleted.
TEST_F(NamesTest, AWorkingDirectoryHandleNeverLeadsOutOnceItsFolderIsReplaced) {
  const std::filesystem::path outside = temp_.path() / "x";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  std::filesystem::create_directories(tree_ / "w");
  std::filesystem::create_directories(tree_ / "p/q");
  std::filesystem::create_directories(tree_ / "p/x");
  // Inside the root where it stands ("p/x"), outside once it stands at the root.
  std::filesystem::create_symlink("../x", tree_ / "p/q/rel");

  struct Replacement {
    const char* what;
    std::function<void()> change;
  };
  const Replacement replacements[] = {
      {"the folder deleted and an inside link moved in its place",
       [&] {
         Client d(server());
         EXPECT_EQ(d.one(nameReq(0x000E, 1, 1, u"w")).code(), 0);
         EXPECT_EQ(d.one(copyMoveReq(0x000F, 1, u"p/q/rel", 1, u"w", 0)).code(), 0);
       }},
      {"the folder replaced beside the host by a link leading out",
       [&] {
         std::filesystem::remove_all(tree_ / "w");
         std::filesystem::create_symlink(outside, tree_ / "w");
       }},
      {"the folder replaced beside the host by another folder",
       [&] {
         std::filesystem::create_directories(tree_ / "other");
         std::filesystem::remove_all(tree_ / "w");
         std::filesystem::rename(tree_ / "other", tree_ / "w");
       }},
  };
  for (const Replacement& change : replacements) {
    SCOPED_TRACE(change.what);
    std::filesystem::remove_all(tree_ / "w");
    std::filesystem::create_directories(tree_ / "w");
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(tree_ / "p/q/rel")))
      std::filesystem::create_symlink("../x", tree_ / "p/q/rel");
    Client c(server());
    std::uint32_t w = c.createWdh(1, u"w");
    change.change();
    for (const Bytes& req :
         {openReq(w, u"secret.txt", 8, 1, 0), openReq(w, u"made.txt", 4, 3, 0), nameReq(0x000C, 2, w, u"secret.txt"),
          nameReq(0x000D, 1, w, u"newdir"), listReq(w, u"*"), nameReq(0x0012, 1, w, u".")}) {
      Reply r = c.one(req);
      EXPECT_EQ(r.replyId, 0x8001);
      EXPECT_EQ(r.code(), 3) << "a handle whose folder is gone or changed answers as a missing path";
    }
    EXPECT_TRUE(std::filesystem::exists(outside / "secret.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside / "made.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside / "newdir"));
    // By path the same names are refused as well.
    Reply byPath = c.one(openReq(1, u"w/secret.txt", 8, 1, 0));
    EXPECT_NE(byPath.replyId, 0x8002);
  }
  // A handle whose folder stays where it was keeps working, a link to it inside the root too.
  std::filesystem::remove_all(tree_ / "w");
  put("w/in.txt", "in");
  std::filesystem::create_symlink("w", tree_ / "wl");
  Client c(server());
  std::uint32_t w = c.createWdh(1, u"wl");
  std::uint32_t h = c.open(w, u"in.txt", 8, 1, 0);
  EXPECT_EQ(c.read(h, 0, 10), "in");
  c.close(h);
}

}  // namespace
}  // namespace hostfs_test
