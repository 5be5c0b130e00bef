// Parsing of NT names and the object-library name rule.
#include <gtest/gtest.h>

#include "nt/pathparse.h"

namespace {

TEST(PathParse, DriveAndUncFormsAndBadNames) {
  struct Case {
    const char16_t* name;
    std::uint16_t rc;
    const char* drive;
    const char16_t* system;
    const char16_t* path;
    const char16_t* objName;
  } cases[] = {
      {u"\\X:\\SYS\\A\\B\\FILE.TXT", 0, "X:", u"SYS", u"/A/B/", u"FILE.TXT"},
      {u"\\SYS", 0, "", u"SYS", u"/", u"."},
      {u"\\SYS\\", 0, "", u"SYS", u"/", u"."},
      {u"\\SYS\\DIR\\", 0, "", u"SYS", u"/DIR/", u"."},
      {u"\\X:\\SYS", 0, "X:", u"SYS", u"/", u"."},
      {u"\\SYS\\F", 0, "", u"SYS", u"/", u"F"},
      {u"", 7, "", u"", u"", u""},
      {u"\\", 7, "", u"", u"", u""},
      {u"\\X:", 7, "", u"", u"", u""},
      {u"\\X:\\", 7, "", u"", u"", u""},
      {u"\\\\A", 7, "", u"", u"", u""},
  };
  for (const Case& c : cases) {
    PiNlString drive;
    PiBsString system, path, objName;
    EXPECT_EQ(parseNtPath(PiBsString(c.name), &drive, &system, &path, &objName), c.rc);
    EXPECT_EQ(drive.str(), c.drive);
    EXPECT_EQ(system.text, c.system);
    EXPECT_EQ(path.text, c.path);
    EXPECT_EQ(objName.text, c.objName);
  }
}

TEST(PathParse, ConnectNamesAndUncRenameTargets) {
  struct Connect {
    const char16_t* name;
    const char* drive;
    const char16_t* system;
    const char16_t* path;
  } connects[] = {
      {u"\\X:\\SYS", "X:", u"SYS", u"/"},
      {u"\\X:\\SYS\\HOME", "X:", u"SYS", u"/HOME"},
      {u"\\X:\\SYS\\HOME\\SUB\\", "X:", u"SYS", u"/HOME/SUB/"},
      {u"\\SYS\\HOME\\X", "", u"SYS", u""},
  };
  for (const Connect& c : connects) {
    PiNlString drive;
    PiBsString system, path;
    EXPECT_EQ(parseConnectPath(PiBsString(c.name), &drive, &system, &path), 0);
    EXPECT_EQ(drive.str(), c.drive);
    EXPECT_EQ(system.text, c.system);
    EXPECT_EQ(path.text, c.path);
  }

  struct Target {
    const char16_t* target;
    std::uint16_t rc;
    const char16_t* system;
    const char16_t* path;
    const char16_t* objName;
  } targets[] = {
      {u"\\??\\UNC\\SYS\\A\\B\\NEW.TXT", 0, u"SYS", u"/A/B/", u"NEW.TXT"},
      {u"\\??\\unc\\SYS\\NEW.TXT", 0, u"SYS", u"/", u"NEW.TXT"},
      {u"\\??\\UNC\\SYS", 0, u"SYS", u"/", u"."},
      {u"\\??\\UNC\\SYS\\ZOBJ.LIB\\MY.LIB\\SRC.FIL", 0, u"SYS", u"/ZOBJ.LIB/MY.LIB/", u"SRC.FILE"},
      {u"\\??\\UNC\\", 7, u"", u"", u""},
      {u"\\??\\UNC", 7, u"", u"", u""},
      {u"\\??\\", 7, u"", u"", u""},
      {u"\\??", 7, u"", u"", u""},
      {u"\\XX\\UNC\\SYS\\F", 7, u"", u"", u""},
      {u"\\??\\Q:\\F", 0x8006, u"", u"", u""},
  };
  for (const Target& t : targets) {
    PiNlString drive;
    PiBsString system, path, objName;
    EXPECT_EQ(parseRenameTarget(PiBsString(t.target), &drive, &system, &path, &objName), t.rc);
    EXPECT_EQ(drive.str(), "");
    EXPECT_EQ(system.text, t.system);
    EXPECT_EQ(path.text, t.path);
    EXPECT_EQ(objName.text, t.objName);
  }
}

TEST(PathParse, ObjectLibraryNames) {
  struct Case {
    const char16_t* path;
    const char16_t* objName;
    const char16_t* newPath;
    const char16_t* newObjName;
  } cases[] = {
      {u"/ZOBJ.LIB/MYLIB.LIB/", u"SRC.FIL", u"/ZOBJ.LIB/MYLIB.LIB/", u"SRC.FILE"},
      {u"/zobj.lib/mylib.lib/", u"src.fil", u"/zobj.lib/mylib.lib/", u"src.filE"},
      {u"/ZOBJ.LIB/MYLIB.LIB/", u"SRC.FILE", u"/ZOBJ.LIB/MYLIB.LIB/", u"SRC.FILE"},
      {u"/ZOBJ.LIB/MYLIB.LIB/SRC.FIL/", u"MBR.MBR", u"/ZOBJ.LIB/MYLIB.LIB/SRC.FILE/", u"MBR.MBR"},
      {u"/ZOBJ.LIB/MYLIB.LIB/SRC.FILE/", u"MBR.MBR", u"/ZOBJ.LIB/MYLIB.LIB/SRC.FILE/", u"MBR.MBR"},
      {u"/ZOBJ.LIB/MYDIR/", u"SRC.FIL", u"/ZOBJ.LIB/MYDIR/", u"SRC.FIL"},
      {u"/HOME/MYLIB.LIB/", u"SRC.FIL", u"/HOME/MYLIB.LIB/", u"SRC.FIL"},
      {u"/ZOBJ.LIB/", u"SRC.FIL", u"/ZOBJ.LIB/", u"SRC.FIL"},
      {u"/ZOBJ.LIB/MYLIB.LIB/FIL/", u"X", u"/ZOBJ.LIB/MYLIB.LIB/FIL/", u"X"},
  };
  for (const Case& c : cases) {
    PiBsString path(c.path), objName(c.objName);
    applyObjectLibraryNames(path, objName);
    EXPECT_EQ(path.text, c.newPath);
    EXPECT_EQ(objName.text, c.newObjName);
  }
}

}  // namespace
