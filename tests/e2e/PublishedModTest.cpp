// A mod laid out as published mods are, built in code and installed by the real command-line
// program: the faults that stopped the largest published mods half way cost only their own entries.
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Resource type numbers that an archive stores next to each entry's name. An entry is looked up by
// both, so keeper is found below with the same 2029 it was built with.
constexpr uint16_t kDlg = 2029;
constexpr uint16_t kNcs = 2010;

// A game dialog whose comment is longer than any fixed buffer, and a number field.
std::string Dialog() {
  testsupport::GffBuilder dialog("DLG ");
  // Delay and Count start at 1, so a patch that had no effect would show in the checks, which
  // expect other values.
  dialog.Root().ExoString("Comment", std::string(5000, 'c')).Float("Delay", 1).Int("Count", 1);
  return dialog.Bytes();
}

testsupport::ChildOptions Output(const std::filesystem::path& file) {
  testsupport::ChildOptions options;
  options.outputFile = file;
  return options;
}

// The signature is in order, but the 40 bytes after it, where a GFF header keeps its offsets and
// counts, read as 0xFFFFFFFF each, far beyond the end of a 48-byte file.
std::string Damaged() { return "GFF V3.2" + std::string(40, '\xFF'); }

TEST(PublishedMod, DamagedFilesCostTheirEntriesAndEverythingElseIsInstalled) {
  testsupport::TempFolder tmp;
  tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("A").Build());
  tmp.Write("game/override/broken.dlg", Damaged());
  tmp.Write("game/override/talk.dlg", Dialog());
  tmp.Write("game/modules/harbor.mod", testsupport::ErfBuilder().Add("keeper", kDlg, Dialog()).Build());
  // The name has 17 characters before its extension, one more than the 16 an archive entry can
  // hold.
  tmp.Write("mod/kestrundata/DK_AKHA_GiveArmor.ncs", "script");
  tmp.Write("mod/kestrundata/info.rtf", "{\\rtf1 A mod.}");
  // The damaged dialog comes first in the GFF list, so the two entries after it show that the run
  // went on. Delay is given with an exponent, and keeper is patched inside the archive rather than
  // in override.
  tmp.Write("mod/kestrundata/changes.ini",
            "[Settings]\nFileExists=1\nInstallerMode=1\nLookupGameFolder=0\nLogLevel=4\n"
            "[InstallList]\ni=modules\\harbor.mod\n[i]\nFile0=DK_AKHA_GiveArmor.ncs\n"
            "[GFFList]\nF0=broken.dlg\nF1=talk.dlg\nF2=keeper\n"
            "[broken.dlg]\nCount=2\n"
            "[talk.dlg]\nDelay=1.22514845490862E-16\nCount=2\n"
            "[keeper]\n!Destination=modules\\harbor.mod\n!Filename=keeper.dlg\nCount=3\n");

  const testsupport::ChildEnd end =
      testsupport::RunChild(KESTRUN_CLI,
                            {"install", "--program-folder", tmp.Text() + "mod", "--game-folder", tmp.Text() + "game",
                             "--yes", "--color", "never"},
                            Output(tmp.Path() / "output.txt"));
  const std::string output = tmp.Read("output.txt");
  EXPECT_TRUE(end.exited && end.status == 2) << output; // errors, and the run reached its end
  EXPECT_NE(output.find("Unable to patch GFF file broken.dlg: "), std::string::npos) << output;
  EXPECT_EQ(tmp.Read("game/override/broken.dlg"), Damaged());

  kestrun::TGFFFileHandler talk;
  talk.LoadFromBytes(tmp.Read("game/override/talk.dlg"));
  EXPECT_EQ(talk.FindField("Comment")->As<kestrun::TGFF_CExoString>()->Chars, std::string(5000, 'c'));
  // Compared exactly as floats: a reader that stopped at the exponent would give about 1.225
  // instead.
  EXPECT_EQ(talk.FindField("Delay")->As<kestrun::TGFF_SFloat>()->Value, 1.22514845490862E-16f);
  EXPECT_EQ(talk.FindField("Count")->As<kestrun::TGFF_SInt>()->Value, 2);

  kestrun::TERFFile harbor;
  harbor.LoadFromFile(tmp.Path() / "game/modules/harbor.mod");
  // The 17-character script name is stored without its last letter, as dk_akha_givearmo.
  ASSERT_NE(harbor.Find("dk_akha_givearmo", kNcs), nullptr);
  ASSERT_NE(harbor.Find("keeper", kDlg), nullptr);
  kestrun::TGFFFileHandler keeper;
  keeper.LoadFromBytes(harbor.Find("keeper", kDlg)->data);
  EXPECT_EQ(keeper.FindField("Count")->As<kestrun::TGFF_SInt>()->Value, 3);
  EXPECT_EQ(keeper.FindField("Comment")->As<kestrun::TGFF_CExoString>()->Chars, std::string(5000, 'c'));
}

} // namespace
