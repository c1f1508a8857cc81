// The patcher's scenes: the window showing a sample mod's description, the window after a run with
// its coloured log (warnings and errors included), the plain-text log, and the warning, information
// and confirmation boxes, and the choice of a mod's install option.

#include "patcher/app/window/InstallOptionDialog.h"
#include "patcher/app/window/QtDialogs.h"
#include "patcher/app/window/UMainForm.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"
#include "tools/screenshots/Screenshots.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace screenshots {

namespace {

namespace fs = std::filesystem;
using kestrun::TMainForm;
using kestrun::qtdialogs::TBoxKind;

// Puts one patcher window or box per scene into a known state, shows it without waiting for input
// and passes it to TShot::Save, whose result becomes the scene's own. The window scenes with a mod
// first write it and a matching game folder below the scratch folder, then open it through
// TSampleForm, which answers the form's questions in code. The message boxes and the option dialog
// need no files. The application name is shared by the whole process, so each scene sets it before
// it creates a window.
constexpr const char* kDescription = R"({\rtf1\ansi\ansicpg1252\deff0
{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}}
{\colortbl;\red31\green73\blue125;\red192\green80\blue77;\red89\green89\blue89;}
\pard\qc\f0\fs36\cf1\b Blade of Dawn\b0\par
\pard\qc\fs18\cf3\i version 1.2 \emdash  a weapon mod\i0\par
\pard\sa120\fs20\cf0\par
This mod adds \b Blade of Dawn\b0 , a sword forged at first light, to the smith's stock in the 
harbour district, and rebalances two older blades to match it.\par
\pard\li360\sa60\fs20\b What it changes\b0\par
\pard\li720\'95\tab a new item and its name in the game's talk table\par
\'95\tab a new row in the base item table, with its cost and weight\par
\'95\tab the cost of the short sword and of the club\par
\pard\sa120\par
\fs20 Back up your save games before installing. Every file the patcher changes is copied to 
the \i backup\i0  folder beside the program first, so the mod can be taken out again.\par
\cf2\b Close the game before you press Install Mod.\b0\cf0\par
\par
\fs18\cf3 News and questions: https://example.org/blade-of-dawn\par
}
)";

// Must end with a newline and stay inside [Settings]: Run() appends more keys right after it, so
// "PlaintextLog=1\n" lands below LogLevel=4 and still before the [TLKList] line that opens
// kModLists. The three escaped bytes are a UTF-8 em dash.
constexpr const char* kLogSettings =
    "[Settings]\nFileExists=1\nInstallerMode=1\nWindowCaption=Blade of Dawn \xE2\x80\x94 Installer\n"
    "ConfirmMessage=N/A\nLogLevel=4\n";
// Some entries have no counterpart in the sample: there is no [shine] section, the table has no
// sheen column, and 2DAMEMORY1 is set here but 2DAMEMORY3 is not. The log scenes are meant to
// include warnings and errors, so tidying these entries can change their pictures.
constexpr const char* kModLists =
    "[TLKList]\nStrRef0=0\nStrRef1=1\n"
    "[2DAList]\nTable0=baseitems.2da\n"
    "[baseitems.2da]\nChangeRow0=rebalance_club\nAddRow0=add_blade\nPolish0=shine\n"
    "[rebalance_club]\nRowIndex=1\ncost=2DAMEMORY3\n"
    "[add_blade]\nExclusiveColumn=label\nlabel=blade_of_dawn\nname=StrRef1\ncost=250\nweight=30\nsheen=bright\n"
    "2DAMEMORY1=RowIndex\n";

constexpr const char* kProgramFolder = "Blade of Dawn/";
constexpr const char* kGameFolder = "Games/Velmor/";

// The sample mod and a game folder to install it into, below `root`.
void WriteSampleMod(const fs::path& root, const std::string& settings) {
  const fs::path data = root / kProgramFolder / "kestrundata";
  WriteFile(data / "changes.ini", settings + kModLists);
  WriteFile(data / "info.rtf", kDescription);
  // The order of the Add() calls counts: StrRef1=1 in changes.ini picks the second string, Blade
  // of Dawn, which the new row takes through name=StrRef1.
  WriteFile(data / "append.tlk", testsupport::TlkBuilder().Add("Short Sword").Add("Blade of Dawn").Build());
  // The club has to stay row 1, because [rebalance_club] names its row by RowIndex=1. The game's
  // override folder starts without a copy of this table.
  WriteFile(data / "baseitems.2da", testsupport::TwoDABuilder()
                                        .Columns({"label", "name", "cost", "weight"})
                                        .Row("0", {"short_sword", "0", "40", "20"})
                                        .Row("1", {"club", "****", "8", "30"})
                                        .Build());
  WriteFile(root / kGameFolder / "dialog.tlk", testsupport::TlkBuilder().Add("Short Sword").Add("Club").Build());
  // WriteFile() makes folders only on the way to a file, and this one stays empty, so it is
  // created here.
  fs::create_directories(root / kGameFolder / "override");
}

// The window with every question answered Yes, the game folder picked and no box shown: the boxes
// are pictured on their own.
class TSampleForm final : public TMainForm {
public:
  // parent_path() drops the trailing slash of kGameFolder: /tmp/x/Games/Velmor/ becomes
  // /tmp/x/Games/Velmor, while ProgramFolder keeps its slash. The base constructor runs first, so
  // until it ends gameFolder_ is unset and the overrides below are not in effect.
  explicit TSampleForm(const fs::path& root)
      : TMainForm(
            kestrun::TOpenedMod{.ProgramFolder = (root / kProgramFolder).string(), .Names = {}, .DataFolder = {}}),
        gameFolder_((root / kGameFolder).parent_path().string()) {}

  // Goes to stderr because a modal box would wait for a click that never comes, and stdout carries
  // the picture paths Save() prints.
  void ShowWarningBox(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
  void ShowInfoBox(const std::string&) override {}
  void ShowFailureBox(const std::string& text) override { std::fprintf(stderr, "failure: %s\n", text.c_str()); }
  bool AskYesNo(const std::string&) override { return true; }
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override { return std::nullopt; }
  std::string BrowseForFolder(const kestrun::TFolderRequest&) override { return gameFolder_; }

private:
  std::string gameFolder_;
};

// Boxes without a caption of their own show the program's name.
void AsKestrun() { QApplication::setApplicationName(QStringLiteral("Kestrun")); }

bool Description(const TShot& shot) {
  AsKestrun();
  WriteSampleMod(shot.Scratch, kLogSettings);
  TSampleForm form(shot.Scratch);
  form.show();
  return shot.Save(form, "kestrun-description");
}

bool NoMod(const TShot& shot) {
  AsKestrun();
  TMainForm form(kestrun::TOpenedMod{});
  form.show();
  return shot.Save(form, "kestrun-no-mod");
}

bool Run(const TShot& shot, const std::string& extraSettings, std::string_view name) {
  AsKestrun();
  WriteSampleMod(shot.Scratch, kLogSettings + extraSettings);
  TSampleForm form(shot.Scratch);
  form.show();
  // click() calls directly connected slots before it returns, so Save() comes after their work.
  // The scene's result tells only whether the picture was written; errors in the log do not fail
  // it.
  form.btnContinue().click();
  return shot.Save(form, name);
}

bool Box(const TShot& shot, TBoxKind kind, const std::string& text, std::string_view name) {
  AsKestrun();
  QWidget owner;
  // owner is declared first and so destroyed last. If the box is its child, the reverse order
  // would delete the box twice, once through owner and once through the unique_ptr.
  const std::unique_ptr<QMessageBox> box = kestrun::qtdialogs::MakeMessageBox(kind, text, &owner);
  // show() returns at once, where exec() would block until a button was pressed.
  box->show();
  const bool saved = shot.Save(*box, name);
  box->hide();
  return saved;
}

// The choice of a mod that can be installed in three ways, the second one selected.
bool InstallOptions(const TShot& shot) {
  AsKestrun();
  const std::vector<kestrun::TInstallOption> options = {
      {.Id = "standard",
       .Name = "Standard",
       .Description = "Blade of Dawn is sold by the harbour smith, and the short sword and the club cost a little "
                      "more to match it.",
       .InstructionFileName = "changes.ini",
       .DescriptionFileName = "info.rtf"},
      {.Id = "blade-only",
       .Name = "Blade only",
       .Description = "Only Blade of Dawn is added; the older blades keep their prices.",
       .InstructionFileName = "blade.ini",
       .DescriptionFileName = "blade.rtf"},
      {.Id = "dawn-quest",
       .Name = "With the Dawn quest",
       .Description = "The blade is not sold: it is the reward of a short quest at the harbour.",
       .InstructionFileName = "quest.ini",
       .DescriptionFileName = "quest.rtf"},
  };
  kestrun::TInstallOptionDialog dialog(options);
  // Rows count from zero, so 1 selects "Blade only".
  dialog.List().setCurrentRow(1);
  dialog.show();
  const bool saved = shot.Save(dialog, "kestrun-install-options");
  dialog.hide();
  return saved;
}

} // namespace

// The first text is what the command line selects, and it names the scratch folder. The picture's
// name is given separately in the scene's code, so renaming a scene means changing both.
std::vector<TScene> PatcherScenes() {
  return {
      {"kestrun-description", "the Kestrun window with the mod's description", Description},
      {"kestrun-no-mod", "the Kestrun window started without a mod", NoMod},
      {"kestrun-log", "the Kestrun window after a run, with its coloured log",
       [](const TShot& shot) { return Run(shot, "", "kestrun-log"); }},
      {"kestrun-plaintext-log", "the same run with the plain-text log",
       [](const TShot& shot) { return Run(shot, "PlaintextLog=1\n", "kestrun-plaintext-log"); }},
      {"kestrun-warning-box", "Kestrun's warning box",
       [](const TShot& shot) {
         // The wording is fixed here, so this picture does not follow a change to the program's
         // message; the about box, which asks TMainForm::AboutText(), does.
         return Box(shot, TBoxKind::Warning,
                    "Unable to load the instructions text! Make sure the \"kestrundata\" folder containing the "
                    "\"info.rtf\" file is located in the same folder as this application.",
                    "kestrun-warning-box");
       }},
      {"kestrun-information-box", "Kestrun's information box",
       [](const TShot& shot) {
         return Box(shot, TBoxKind::Information,
                    "The Installer is finished. Please check the progress log to ensure no errors or warnings occured.",
                    "kestrun-information-box");
       }},
      {"kestrun-confirm-box", "Kestrun's confirmation question",
       [](const TShot& shot) {
         return Box(shot, TBoxKind::Confirm,
                    "This will start patching the necessary game files. Do you want to do this?",
                    "kestrun-confirm-box");
       }},
      {"kestrun-install-options", "the choice of a mod's install option", InstallOptions},
      {"kestrun-about-box", "Kestrun's about box",
       [](const TShot& shot) { return Box(shot, TBoxKind::About, TMainForm::AboutText(), "kestrun-about-box"); }},
  };
}

} // namespace screenshots
