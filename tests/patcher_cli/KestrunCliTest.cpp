/*
 * Runs the command line inside the test process and compares its exit status, output and error
 * text with what a script would rely on. Most tests build a small file in memory, write it to a
 * temporary folder and pass its path through RunCli, which gathers both streams into a Result.
 * Dump, roundtrip and extract share one fixture, check has another with a mod folder, and the
 * signature lookup is called directly. A file that cannot be read gives status 3 and bad usage 64,
 * while check grades what it finds as 0, 1 or 2.
 */
#include "patcher/cli/KestrunCli.h"

#include "patcher/cli/FileKinds.h"
#include "patcher/twoda/U2DAEdit.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrun::cli::RunKestrunCli;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

struct Result {
  int status;
  std::string out;
  std::string err;
};

// The arguments start at the subcommand, without a program name, so an empty list stands for a
// call with nothing after the command. Each call has streams of its own, and no text carries over
// from one run to the next.
Result RunCli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunKestrunCli(args, out, err);
  return {status, out.str(), err.str()};
}

// A GFF file that loads, with a damaged index where `damage` puts it, after a sound field.
std::string DamagedGff(const std::function<void(testsupport::GffStruct&)>& damage) {
  // The sound field comes first, so a dump that printed while it walked the tree would already
  // have written a line before it met the damage.
  testsupport::GffBuilder gff("UTI ");
  gff.Root().Int("Fine", 1);
  damage(gff.Root());
  return gff.Bytes();
}

class KestrunCliTest : public testsupport::TempFolderTest {
protected:
  std::string Path(const std::string& name) const { return (tmp.Path() / name).string(); }
};

TEST_F(KestrunCliTest, DumpPrintsATalkTableOneEntryPerLine) {
  testsupport::TlkEntry voiced;
  // The text holds one-byte characters, E9 and 80, which the dump prints as UTF-8: C3 A9 and E2 82
  // AC. Tab, line break and backslash are printed as escapes, which keeps an entry on one line.
  // The size counts the stored bytes and not the printed ones: 8 up to the digit, 1 for the tab, 3
  // for "tab", 1 for the line break, 5 for "line " and 1 for the backslash make 19.
  voiced.text = "Caf\xE9 \x80 5\ttab\nline \\";
  voiced.flags = 7;
  voiced.soundResRef = "vo_cafe";
  voiced.volumeVariance = 2;
  voiced.pitchVariance = 3;
  voiced.soundLength = 1.25f;
  tmp.Write("dialog.tlk", TlkBuilder().LanguageId(1).Add("Hello").Add(voiced).Build());

  const Result r = RunCli({"dump", Path("dialog.tlk")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "# TLK V3.0, language 1, 2 entries\n"
            "0\tflags=0x00000000\tsound=\tvolume=0\tpitch=0\tlength=0\tsize=5\ttext=Hello\n"
            "1\tflags=0x00000007\tsound=vo_cafe\tvolume=2\tpitch=3\tlength=1.25\tsize=19\t"
            "text=Caf\xC3\xA9 \xE2\x82\xAC 5\\ttab\\nline \\\\\n");
}

TEST_F(KestrunCliTest, DumpPrintsA2DAAsALabelledGrid) {
  // The tab inside a cell must come out as an escape, or the row would seem to have one column
  // more than the header. The cell of four asterisks is printed as it is stored.
  tmp.Write("spells.2da",
            TwoDABuilder().Columns({"Label", "Cost"}).Row("0", {"Fire", "****"}).Row("1", {"Ice\tCold", "12"}).Build());
  const Result r = RunCli({"dump", Path("spells.2da")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\tLabel\tCost\n"
            "0\tFire\t****\n"
            "1\tIce\\tCold\t12\n");
}

TEST_F(KestrunCliTest, DumpAndRoundtripGffByItsVersionTag) {
  testsupport::GffBuilder gff("UTI ");
  gff.Root().Int("Cost", 12);
  gff.Root().List("Items").Add().ExoString("Tag", "blade");
  tmp.Write("blade.uti", gff.Bytes());

  const Result dump = RunCli({"dump", Path("blade.uti")});
  EXPECT_EQ(dump.status, 0);
  EXPECT_NE(dump.out.find("Cost\t"), std::string::npos) << dump.out;
  // A field inside a list is named by its path: the list, the index of the struct in it, then the
  // field.
  EXPECT_NE(dump.out.find("Items\\0\\Tag\t"), std::string::npos) << dump.out;

  const Result copy = RunCli({"roundtrip", Path("blade.uti"), Path("copy.uti")});
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(tmp.Read("copy.uti"), tmp.Read("blade.uti"));
}

TEST_F(KestrunCliTest, DumpPrintsRichTextAsPlainTextAndRefusesToRoundtripIt) {
  // The dump drops the bold group, turns each \par into a line break and decodes the escaped byte
  // e9 to UTF-8.
  tmp.Write("info.rtf", "{\\rtf1\\ansi{\\b Pale Tide}\\par Caf\\'e9\\par}");
  const Result dump = RunCli({"dump", Path("info.rtf")});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out, "Pale Tide\nCaf\xC3\xA9\n");

  const Result copy = RunCli({"roundtrip", Path("info.rtf"), Path("copy.rtf")});
  // Rich text can be read but not written, so the command fails before it makes the target file.
  EXPECT_EQ(copy.status, 3);
  EXPECT_FALSE(tmp.Exists("copy.rtf"));
}

TEST_F(KestrunCliTest, UnreadableFilesPrintTheReadersMessageAndExit3) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Each case pairs damaged or foreign bytes with the exact message. The two GFF cases point at
  // field 400 and struct 77, far past the few that the file holds.
  const std::vector<Case> cases = {
      {"talk table without entries", TlkBuilder().Build(), "No entries found in the specified TLK file!\n"},
      {"text-form 2DA", "2DA V2.0\n\nLabel\n",
       "Specified file was a 2DA file but not in binary format. That format is unhandled at this time. Unable to "
       "load.\n"},
      {"damaged 2DA", "2DA V2.b\nLabel\t", "Malformatted data encountered while reading 2DA! Unable to continue!\n"},
      {"GFF whose tree holds a damaged field index", DamagedGff([](auto& root) { root.Struct("S").FieldRef(400); }),
       "Invalid field index 400 specified in GetField!\n"},
      {"GFF whose list holds a damaged struct index", DamagedGff([](auto& root) { root.List("L").AddRef(77); }),
       "Invalid struct index 77 specified in GetStruct!\n"},
      {"unknown format", "PNG and so on",
       "Unrecognised file format: " + Path("file") + " (known formats: TLK, 2DA, GFF, RTF, MOD, ERF, SAV, SSF)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name has no extension and stays the same for every case, so only the content can tell
    // the format.
    tmp.Write("file", c.bytes);
    const Result dump = RunCli({"dump", Path("file")});
    EXPECT_EQ(dump.status, 3);
    // Nothing may be printed before the fault is found, not even the sound field that comes ahead
    // of the bad index in the GFF cases.
    EXPECT_EQ(dump.out, "");
    EXPECT_EQ(dump.err, c.message);
    // Roundtrip must meet the same fault with the same words and leave no output file behind.
    const Result roundtrip = RunCli({"roundtrip", Path("file"), Path("out")});
    EXPECT_EQ(roundtrip.status, 3);
    EXPECT_EQ(roundtrip.err, c.message);
    EXPECT_FALSE(tmp.Exists("out"));
  }
  const Result missing = RunCli({"dump", Path("missing.tlk")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "Cannot open file " + Path("missing.tlk") + "\n");
}

TEST_F(KestrunCliTest, RoundtripWritesTheLoadedFileUnchanged) {
  const std::string tlk = TlkBuilder().LanguageId(3).Add("one").Add("two").Build();
  tmp.Write("in.tlk", tlk);
  EXPECT_EQ(RunCli({"roundtrip", Path("in.tlk"), Path("out.tlk")}).status, 0);
  EXPECT_EQ(tmp.Read("out.tlk"), tlk);

  tmp.Write("in.2da", TwoDABuilder().Columns({"a", "b"}).Row("0", {"x", "****"}).PassThrough(9, 8).Build());
  EXPECT_EQ(RunCli({"roundtrip", Path("in.2da"), Path("out.2da")}).status, 0);
  // Comparing the dumps first tells a change in the cells from a mere change in the byte layout,
  // which the next check would report as well.
  EXPECT_EQ(RunCli({"dump", Path("out.2da")}).out, RunCli({"dump", Path("in.2da")}).out);
  EXPECT_EQ(tmp.Read("out.2da"), tmp.Read("in.2da")) << "this builder's layout is the writer's for this table";
}

TEST_F(KestrunCliTest, BadUsageExits64AndHelpAndVersionExit0) {
  // No command, an unknown one, too few or too many arguments, and an unknown option. None of
  // these files is written by the test, so 64 instead of 3 also shows that usage is judged before
  // a file is opened.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"unpack", "x"}, {"dump"}, {"dump", "a", "b"}, {"roundtrip", "in"}, {"dump", "--colour", "a"}};
  for (const auto& args : bad) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(args);
    EXPECT_FALSE(r.err.empty());
  }
  const Result help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("dump"), std::string::npos);
  EXPECT_NE(help.out.find("roundtrip"), std::string::npos);
  const Result installHelp = RunCli({"install", "--help"});
  EXPECT_EQ(installHelp.status, 0);
  // The number and the spaces around it are part of the match, so a change in the layout of the
  // status table fails here too.
  EXPECT_NE(installHelp.out.find("  5   refused: another run"), std::string::npos) << installHelp.out;
  EXPECT_NE(installHelp.out.find("  6   every change was applied, but the log could not be saved"), std::string::npos);
  const Result version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // The expected text takes the version from the build, so a new version needs no change here.
  EXPECT_EQ(version.out, std::string("kestrun-cli ") + KESTRUN_VERSION + "\n");
}

TEST_F(KestrunCliTest, EveryHelpListsTheExitStatusesAndAnUnknownSubcommandIsNamed) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                                    {"dump", "--help"},
                                                                                    {"roundtrip", "--help"},
                                                                                    {"extract", "--help"},
                                                                                    {"install", "--help"},
                                                                                    {"uninstall", "--help"},
                                                                                    {"status", "--help"},
                                                                                    {"check", "--help"}}) {
    SCOPED_TRACE(args.front());
    const Result help = RunCli(args);
    EXPECT_EQ(help.status, 0);
    // The status list must follow its heading at once and begin with 0; the check below wants the
    // row for 64 in the same layout.
    EXPECT_NE(help.out.find("\nExit status:\n  0   "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  64  bad usage\n"), std::string::npos) << help.out;
    // This looks through the whole help text, so a description that happens to contain "x)" fails
    // as well.
    EXPECT_EQ(help.out.find("x)"), std::string::npos) << "no value count in a usage line\n" << help.out;
  }
  const Result roundtripHelp = RunCli({"roundtrip", "--help"});
  EXPECT_NE(roundtripHelp.out.find("(TLK, 2DA, GFF, MOD, ERF, SAV, SSF)"), std::string::npos) << roundtripHelp.out;
  // The option after the misspelt word must not draw the message to itself: the unknown subcommand
  // is what gets named. Only the start of the error text is compared, so more may follow it.
  const Result unknown = RunCli({"instal", "--yes"});
  EXPECT_EQ(unknown.status, 64);
  EXPECT_EQ(unknown.err.rfind("Unknown subcommand \"instal\"; the subcommands are dump, roundtrip, extract, install, "
                              "uninstall, status, check.\n",
                              0),
            0u)
      << unknown.err;
}

// The lookup goes by the opening bytes, and the version is part of them: SSF V1.1 is known and SSF
// V1.0 is not. Input shorter than a signature, or empty, gives a null pointer and not a partial
// match.
TEST(FileKinds, SignaturesPickTheFormat) {
  EXPECT_EQ(kestrun::cli::FindFileKind("TLK V3.0")->name, "TLK");
  EXPECT_EQ(kestrun::cli::FindFileKind("2DA V2.b\n")->name, "2DA");
  EXPECT_EQ(kestrun::cli::FindFileKind("SSF V1.1")->name, "SSF");
  EXPECT_EQ(kestrun::cli::FindFileKind("SSF V1.0"), nullptr);
  EXPECT_EQ(kestrun::cli::FindFileKind("TLK"), nullptr);
  EXPECT_EQ(kestrun::cli::FindFileKind(""), nullptr);
}

// Gives the same bytes at each call, which lets the test below use it as a loose file, as an
// archive member and as a measure of size.
std::string GuardGff() {
  testsupport::GffBuilder gff("UTC ");
  gff.Root().Int("Cost", 12).ExoString("Tag", "guard");
  return gff.Bytes();
}

TEST_F(KestrunCliTest, DumpListsAnArchiveAndDumpsAResourceInsideItWithItsFormatsDumper) {
  tmp.Write("guard.utc", GuardGff());
  tmp.Write("x.mod", testsupport::ErfBuilder()
                         .Add("N_Guard", 2027, GuardGff())
                         .Add("mystery", 9999, "?")
                         .Add("spells", 2017, TwoDABuilder().Columns({"a"}).Row("0", {"x"}).Build())
                         .Build());
  const Result list = RunCli({"dump", Path("x.mod")});
  EXPECT_EQ(list.status, 0) << list.err;
  // A type number with a known extension is listed by that extension, and 9999 stays a number. The
  // last size is worked out from the whole file: take off 160 bytes once, 32 for each of the three
  // resources, the guard's bytes and the single byte of "mystery", and what remains is the table.
  EXPECT_EQ(list.out,
            "# MOD V1.0, 3 resources\n"
            "N_Guard\tutc\t" +
                std::to_string(GuardGff().size()) +
                "\n"
                "mystery\t9999\t1\n"
                "spells\t2da\t" +
                std::to_string(tmp.Read("x.mod").size() - 160 - 3 * 32 - GuardGff().size() - 1) + "\n");

  // The resource is stored as N_Guard and asked for as n_guard.UTC, so neither the name nor the
  // extension depends on case. Its dump must equal that of the same bytes in a loose file.
  const Result inside = RunCli({"dump", Path("x.mod") + ":n_guard.UTC"});
  EXPECT_EQ(inside.status, 0) << inside.err;
  EXPECT_EQ(inside.out, RunCli({"dump", Path("guard.utc")}).out);
  EXPECT_EQ(RunCli({"dump", Path("x.mod") + ":spells.2da"}).out, "\ta\n0\tx\n");

  struct Case {
    const char* name;
    std::string argument;
    std::string message;
  };
  // A resource is found by name and type together, so n_guard.dlg is missing although n_guard.utc
  // is there. The resource "mystery" is found, but its content matches no format, and the message
  // then names the whole argument, archive included.
  const std::vector<Case> cases = {
      {"unknown type, no dumper", Path("x.mod") + ":mystery.9999",
       "Unrecognised file format: " + Path("x.mod") +
           ":mystery.9999 (known formats: TLK, 2DA, GFF, RTF, MOD, ERF, SAV, SSF)\n"},
      {"no such resource", Path("x.mod") + ":n_guard.dlg",
       "No resource n_guard.dlg in the archive " + Path("x.mod") + "\n"},
      {"not a resource name", Path("x.mod") + ":readme",
       "Not a resource name (name.ext or name.<type number>): readme\n"},
      {"not an archive", Path("guard.utc") + ":a.utc", "Not an archive (MOD, ERF, SAV): " + Path("guard.utc") + "\n"},
      {"missing archive", Path("none.mod") + ":a.utc", "Cannot open file " + Path("none.mod") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli({"dump", c.argument});
    // A malformed resource name also counts as a failed read with status 3, not as bad usage with
    // 64.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(KestrunCliTest, RoundtripWritesAnArchiveUnchangedAndRefusesADamagedOne) {
  // The localized text and the description reference lie outside the resources, so equal bytes
  // show that the writer keeps these too.
  const std::string archive =
      testsupport::ErfBuilder().Type("ERF ").Localized(0, "Module").DescriptionStrRef(9).Add("a", 9999, "x").Build();
  tmp.Write("in.erf", archive);
  EXPECT_EQ(RunCli({"roundtrip", Path("in.erf"), Path("out.erf")}).status, 0);
  EXPECT_EQ(tmp.Read("out.erf"), archive);

  // "a" and "A" with one type count as the same resource, because names are compared without
  // regard to case. The archive is refused while it is read, before an output file exists.
  tmp.Write("twice.mod", testsupport::ErfBuilder().Add("a", 2027, "1").Add("A", 2027, "2").Build());
  const Result r = RunCli({"roundtrip", Path("twice.mod"), Path("out.mod")});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "Resource a.utc is listed twice in the archive.\n");
  EXPECT_FALSE(tmp.Exists("out.mod"));
}

TEST_F(KestrunCliTest, DumpAndRoundtripASoundSetByItsSignatureAlsoInsideAnArchive) {
  // The bytes between header and table and the one after the table have no place in the dump, but
  // the roundtrip below must keep them. Slot 27 is set to 0 to tell a real reference of 0 from an
  // unset slot.
  const std::string ssf =
      testsupport::SsfBuilder().BetweenHeaderAndTable("gap").Set(0, 1000).Set(27, 0).After("\x01").Build();
  tmp.Write("hero.ssf", ssf);
  tmp.Write("x.mod", testsupport::ErfBuilder().Add("Hero", 2060, ssf).Build());

  const Result dump = RunCli({"dump", Path("hero.ssf")});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_TRUE(dump.out.starts_with("# SSF V1.1, 40 entries\n0\tBattlecry 1\t1000\n1\tBattlecry 2\tnone\n")) << dump.out;
  EXPECT_NE(dump.out.find("\n21\tSearch\tnone\n"), std::string::npos) << dump.out;
  // Slot 27 prints 0 and an unset slot prints "none". A slot without a name, such as 28, is shown
  // by its number in brackets.
  EXPECT_NE(dump.out.find("\n27\tPoisoned\t0\n28\t(slot 28)\tnone\n"), std::string::npos) << dump.out;
  EXPECT_TRUE(dump.out.ends_with("\n39\t(slot 39)\tnone\n")) << dump.out;
  EXPECT_EQ(RunCli({"dump", Path("x.mod") + ":hero.SSF"}).out, dump.out);
  EXPECT_EQ(RunCli({"dump", Path("x.mod")}).out,
            "# MOD V1.0, 1 resources\nHero\tssf\t" + std::to_string(ssf.size()) + "\n");

  EXPECT_EQ(RunCli({"roundtrip", Path("hero.ssf"), Path("copy.ssf")}).status, 0);
  EXPECT_EQ(tmp.Read("copy.ssf"), ssf);

  // A table of 27 entries, where the sound set above has 40, ends too early and is refused as
  // truncated.
  tmp.Write("cut.ssf", testsupport::SsfBuilder().EntryCount(27).Build());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", Path("cut.ssf")}, {"roundtrip", Path("cut.ssf"), Path("out.ssf")}}) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Unexpected end of file while reading the StrRef table. The sound set is truncated!\n");
  }
  EXPECT_FALSE(tmp.Exists("out.ssf"));
}

TEST_F(KestrunCliTest, ExtractWritesEachResourceAndSkipsNamesThatLeaveTheFolder) {
  // One of the three names climbs out of the target folder. It must be skipped without stopping
  // the others, so the resource after it proves that the extraction goes on.
  tmp.Write("x.sav", testsupport::ErfBuilder()
                         .Type("SAV ")
                         .Add("n_guard", 2027, "guard")
                         .Add("../escape", 2027, "out")
                         .Add("mystery", 9999, "?")
                         .Build());
  const Result r = RunCli({"extract", Path("x.sav"), Path("out/res")});
  // A skipped resource makes the status 3 even though the rest was written, and the count in the
  // output covers only the two files made.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "Extracted 2 resources to " + Path("out/res") + "\n");
  EXPECT_EQ(r.err, "Skipped resource ../escape.utc: not a plain file name\n");
  EXPECT_EQ(tmp.Read("out/res/n_guard.utc"), "guard");
  EXPECT_EQ(tmp.Read("out/res/mystery.9999"), "?");
  // From out/res the name ../escape.utc would land here.
  EXPECT_FALSE(tmp.Exists("out/escape.utc"));

  // The file just extracted holds the plain text "guard", so it serves as something that is no
  // archive. The type is checked before the target folder is made.
  const Result broken = RunCli({"extract", Path("out/res/n_guard.utc"), Path("other")});
  EXPECT_EQ(broken.status, 3);
  EXPECT_EQ(broken.err, "Type mismatch. The file is not an ERF, MOD or SAV archive!\n");
  EXPECT_FALSE(tmp.Exists("other"));
}

// A mod in "prog/kestrundata", checked by `kestrun-cli check` in-process.
class CheckCommandTest : public testsupport::TempFolderTest {
protected:
  std::string Prog() const { return tmp.Text() + "prog"; }
  // The extra arguments come last, so they may be options or the name of an instruction file.
  Result Check(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"check", "--program-folder", Prog()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
  }
};

TEST_F(CheckCommandTest, PrintsEachFindingWithItsPlaceAndExitsByTheWorst) {
  // The status follows the worst finding: 0 for none, 1 for a warning, 2 as soon as there is an
  // error. In the last case one misspelt heading gives two findings: FileExists=1 under [Setings]
  // does not count for [Settings], which is the error, and the unused section is the warning.
  const struct {
    const char* name;
    std::string ini;
    int status;
    std::string out;
  } cases[] = {
      {"clean", "[Settings]\nFileExists=1\n", 0, "Checked changes.ini: no problems found.\n"},
      {"a warning", "[Settings]\nFileExists=1\nLogLevl=4\n", 1,
       "changes.ini: warning: [Settings] LogLevl: no run reads this setting; did you mean \"LogLevel\"?\n"
       "Checked changes.ini: 0 errors, 1 warning.\n"},
      {"an error and a warning", "[Settings]\nLogLevel=4\n[Setings]\nFileExists=1\n", 2,
       "changes.ini: error: [Settings] FileExists: a run starts only with FileExists=1\n"
       "changes.ini: warning: [Setings]: no list uses this section; did you mean [Settings]?\n"
       "Checked changes.ini: 1 error, 1 warning.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tmp.Write("prog/kestrundata/changes.ini", c.ini);
    const Result r = Check();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Findings are the result of the command and go to the output, so the error stream stays empty
    // even at status 2.
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CheckCommandTest, AMissingInstructionFileIsAnError) {
  // The data folder exists but is empty. A missing instruction file is reported as a finding, with
  // a summary and status 2, unlike the 3 that dump gives for a file it cannot open.
  tmp.MakeFolder("prog/kestrundata");
  const Result r = Check({"other.ini"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "other.ini: error: the instruction file is not in the data folder " + Prog() +
                       "/kestrundata/\nChecked other.ini: 1 error, 0 warnings.\n");
}

TEST_F(CheckCommandTest, JsonLinesCarryTheFileSectionAndKey) {
  // A semicolon after a value starts no comment, so the whole rest of the line belongs to the
  // caption. The quotes in it also test the escaping, as the message repeats that part of the
  // value inside a JSON string.
  tmp.Write("prog/kestrundata/changes.ini", "[Settings]\nFileExists=1\nWindowCaption=Blade ; the \"title\"\n");
  const Result r = Check({"--log-format", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "{\"level\":\"warning\",\"message\":\"the value ends in \\\"; the \\\"title\\\"\\\", which a run reads as part "
      "of it: a comment needs a line of its own\",\"file\":\"changes.ini\",\"section\":\"Settings\",\"key\":"
      "\"WindowCaption\"}\n"
      "{\"level\":\"summary\",\"message\":\"Checked changes.ini: 0 errors, 1 warning.\",\"errors\":0,"
      "\"warnings\":1,\"exitStatus\":1}\n");

  // In the text form --quiet drops the finding itself, but the summary still counts it.
  EXPECT_EQ(Check({"--quiet"}).out, "Checked changes.ini: 0 errors, 1 warning.\n");
}

TEST_F(CheckCommandTest, FindsTheInstructionFilesAsInstallDoes) {
  const std::string broken = "[Settings]\nFileExists=0\n";
  tmp.Write("mod files/blade.ini", broken);
  // The data folder is given directly, with a space in its name and no program folder beside it,
  // and the file is named as an argument.
  Result r = RunCli({"check", "--data-folder", tmp.Text() + "mod files", "blade.ini"});
  EXPECT_EQ(r.out,
            "blade.ini: error: [Settings] FileExists: a run starts only with FileExists=1\n"
            "Checked blade.ini: 1 error, 0 warnings.\n");

  // A mod with install options and no file named: each option's instruction file.
  tmp.Write("prog/kestrundata/namespaces.ini",
            "[Namespaces]\nNamespace1=standard\nNamespace2=light\n[standard]\nIniName=changes.ini\nInfoName=info.rtf\n"
            "[light]\nIniName=light.ini\nInfoName=light.rtf\n");
  // Only the second option's file has an error. The first adds no finding but is still named in
  // the shared summary, in the order of the options. The info files are not written here, and
  // check reports nothing about them.
  tmp.Write("prog/kestrundata/changes.ini", "[Settings]\nFileExists=1\n");
  tmp.Write("prog/kestrundata/light.ini", broken);
  r = Check();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "light.ini: error: [Settings] FileExists: a run starts only with FileExists=1\n"
            "Checked changes.ini, light.ini: 1 error, 0 warnings.\n");
}

} // namespace
