/*
 * Tests finding a game's folder through the registry file of a Wine prefix, built here from plain
 * files and a link. The fixture lays out the folders, a test writes the system.reg text it needs,
 * and Registry opens the prefix. ReadWindowsString gives the stored value, and ReadRegistryString
 * goes on to map it to a path on disk. Where that cannot be done, the result is empty, not an
 * exception.
 */
#include "common/WineRegistry.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

class WineRegistryTest : public TempFolderTest {
protected:
  void SetUp() override {
    tmp.MakeFolder("drive_c/Games/Velmor Two");
    tmp.MakeFolder("drive_c/Games/Velmor");
    tmp.MakeFolder("prefix/dosdevices");
    // Wine finds its drives through links in dosdevices. The expected paths keep the c: link in
    // them, so mapping must not resolve it to drive_c.
    fs::create_directory_symlink(tmp.Path() / "drive_c", tmp.Path() / "prefix" / "dosdevices" / "c:");
  }
  void WriteRegistry(const std::string& body) const {
    tmp.Write("prefix/system.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n" + body);
  }
  // Each call makes a new object, so a test may rewrite system.reg without depending on what an
  // earlier object has read.
  common::TWineRegistry Registry() const { return common::TWineRegistry(tmp.Path() / "prefix"); }
};

TEST_F(WineRegistryTest, ReadsAndMapsTheGamePath) {
  // The second key lies under Wow6432Node, with lower-case names, a trailing backslash and a CRLF,
  // and must still be found. Its "velmor two" has to come back as "Velmor Two", the spelling on
  // disk, since a case-sensitive file system would not find the other.
  WriteRegistry(
      "[Software\\\\Velmor Studios\\\\Velmor] 1700000000\n#time=1d9\n\"Other\"=\"x\"\n"
      "\"Path\"=\"C:\\\\Games\\\\Velmor\"\n\n"
      "[Software\\\\Wow6432Node\\\\orrin interactive\\\\velmor2] 1700000001\n"
      "\"path\"=\"c:\\\\games\\\\velmor two\\\\\"\r\n");
  common::TWineRegistry registry = Registry();
  EXPECT_EQ(registry.ReadWindowsString(common::kFirstGameKey, "Path"), "C:\\Games\\Velmor");
  EXPECT_EQ(registry.ReadRegistryString(common::kFirstGameKey, "Path"),
            (tmp.Path() / "prefix" / "dosdevices" / "c:" / "Games" / "Velmor").string());
  EXPECT_EQ(registry.ReadRegistryString(common::kSecondGameKey, "Path"),
            (tmp.Path() / "prefix" / "dosdevices" / "c:" / "Games" / "Velmor Two").string());
}

TEST_F(WineRegistryTest, EscapesAndNonStringValues) {
  // The stored string ends at the \0 escape, so "rest" is dropped, and \xe4 becomes the UTF-8
  // bytes C3 A4. A dword is no string and reads as empty, even under the right name.
  WriteRegistry(
      "[Software\\\\Velmor Studios\\\\Velmor] 1\n\"Path\"=\"C:\\\\Sp\\xe4\\\"q\\\"\\0rest\"\n"
      "[Software\\\\Orrin Interactive\\\\Velmor2] 1\n\"Path\"=dword:00000001\n");
  common::TWineRegistry registry = Registry();
  EXPECT_EQ(registry.ReadWindowsString(common::kFirstGameKey, "Path"), "C:\\Sp\xc3\xa4\"q\"");
  EXPECT_EQ(registry.ReadRegistryString(common::kSecondGameKey, "Path"), "");
}

TEST_F(WineRegistryTest, AnythingMissingGivesNoCandidate) {
  EXPECT_EQ(Registry().ReadRegistryString(common::kFirstGameKey, "Path"), ""); // no system.reg
  WriteRegistry("[Software\\\\Velmor Studios\\\\Velmor] 1\n\"Path\"=\"\\\\\\\\server\\\\share\"\n");
  EXPECT_EQ(Registry().ReadRegistryString(common::kFirstGameKey, "Path"), "");
  EXPECT_EQ(Registry().ReadRegistryString(common::kSecondGameKey, "Path"), "");
  // The two steps up from Games would climb above the drive's folder, and the next path names no
  // drive.
  EXPECT_EQ(Registry().MapWindowsPath("C:\\Games\\..\\..\\etc"), fs::path());
  EXPECT_EQ(Registry().MapWindowsPath("Games\\Velmor"), fs::path());
  EXPECT_EQ(common::TWineRegistry(fs::path()).ReadRegistryString(common::kFirstGameKey, "Path"), "");
}

} // namespace
