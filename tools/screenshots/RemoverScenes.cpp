// The remover's scenes: the Unweave window (ready, with a broken instruction file, without an info
// document) and the rich message boxes of a removal, from sample instruction files written into the
// scene's scratch folder.

#include "common/GameLookup.h"
#include "remover/app/RemovalRun.h"
#include "remover/app/UninstallData.h"
#include "remover/app/window/QtRemoverUi.h"
#include "remover/app/window/frmMAIN.h"
#include "remover/controls/frmMsgBoxEx.h"
#include "tools/screenshots/Screenshots.h"

#include <QApplication>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace screenshots {

namespace {

namespace fs = std::filesystem;
using namespace unweave;

// Writes sample instruction files and a made-up game folder, then pictures the remover working on
// them. The window scenes load frmMAIN and save its picture; RemovalScene runs a whole removal and
// pictures the questions it raises on the way. TScreenshotUi answers each rich message box from a
// queue the scene filled, so the queue must match the order of the questions. CrLf() builds the
// sample texts and ends every line, the last one too, with a carriage return and line feed.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Literals with no comma between them join into one line, so the commas decide where CrLf() breaks
// the text. The colour table opens with an empty entry 0, which makes \cf3 the third colour after
// it, 0/0/128, used for the heading.
const std::string kInfoDocument = CrLf({
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
    "{\\f1\\fswiss\\fcharset0 Arial;}}",
    "{\\colortbl ;\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\green0\\blue128;\\red0\\green110\\blue0;"
    "\\red200\\green0\\blue0;}",
    "\\viewkind4\\uc1\\pard\\qc\\cf3\\b\\f1\\fs34 Emberfall Armoury\\par",
    "\\cf2\\b0\\i\\fs22 version 1.4 - by Seren Vael\\i0\\par",
    "\\pard\\cf1\\f0\\fs24\\par",
    "This takes the \\b Emberfall Armoury\\b0  out of your game again: the eleven armour sets, their item files in "
    "the override folder and the changes made to the \\i appearance\\i0  and \\i baseitems\\i0  tables.\\par",
    "\\par",
    "\\cf5\\b Before you start:\\b0\\cf1  keep a copy of your saved games. A character who wears one of the removed "
    "armours loses it the next time the game is loaded.\\par",
    "\\par",
    "\\cf4 The tables the mod changed are put back from the backups made when you installed it, and every step is "
    "written to a report at the end.\\cf1\\par",
    "\\par",
    "Questions, updates and older versions: www.example.org/emberfall\\par",
    "}",
});

const std::string kReadyInstructions = CrLf({
    "; Emberfall Armoury - removal instructions",
    "#window_caption=Emberfall Armoury - Unweave",
    "#game=2",
    "#confirm_message_title=Remove Emberfall Armoury?",
    "#confirm_message_begin#",
    "\\cf1 This removes the \\b Emberfall Armoury\\b0  from your game.\\par ",
    "Do you wish to continue?",
    "#confirm_message_end#",
    "#file_list",
    "override\\emberfall_helm.uti",
    "override\\emberfall_plate.uti",
});

// Opens a block with #confirm_message_begin# and, unlike kReadyInstructions, has no
// #confirm_message_end#, so #file_list falls inside the open message. The broken-window scene
// depends on this gap; keep it.
const std::string kBrokenInstructions = CrLf({
    "#window_caption=Emberfall Armoury - Unweave",
    "#game=2",
    "#confirm_message_begin#",
    "\\cf1 This removes the \\b Emberfall Armoury\\b0  from your game.\\par ",
    "#file_list",
    "override\\emberfall_helm.uti",
});

// Feeds RemovalScene's questions: no confirm message is given, a game choice is requested, the 2DA
// lines name a table to put back, and the listed helmet lies elsewhere in the sample game.
const std::string kRunInstructions = CrLf({
    "#game_select=1",
    "#qrestore_2da=1",
    "#qrestore_2da_files=appearance.2da",
    "#file_list",
    "override\\emberfall_helm.uti",
});

// Answers every dialog without waiting for a person: rich message boxes are shown, pictured when a scene asks
// for them, and answered from a list; notices are printed.
class TScreenshotUi : public TQtRemoverUi {
public:
  struct TBox {
    QString Picture; // empty: not pictured
    int32_t Answer;
  };

  TScreenshotUi(const QString& lockFile, const TShot& shot) : TQtRemoverUi(lockFile), shot_(shot) {
    // Reports success without opening anything, so no browser starts while pictures are made.
    UrlOpener = [](const QUrl&) { return true; };
  }

  std::deque<TBox> Boxes;
  std::string GameFolder;
  bool Failed = false;

  int32_t MsgBoxEx(const TMsgBoxExParams& box) override {
    // A question beyond the script gets -1 and marks the scene as failed, instead of waiting for
    // an answer.
    if (Boxes.empty()) {
      std::fprintf(stderr, "screenshots: unexpected question \"%s\"\n", box.sTitle.c_str());
      Failed = true;
      return -1;
    }
    // Copied before pop_front(), which destroys the element that front() refers to.
    const TBox scripted = Boxes.front();
    Boxes.pop_front();
    if (!scripted.Picture.isEmpty()) {
      TMsgBoxExParams silent = box;
      silent.bBeep = false;
      frmMsgBoxEx dialog(silent);
      dialog.show();
      // Save() has to stand first: with Failed on the left, || would skip this picture once an
      // earlier step had failed.
      Failed = !shot_.Save(dialog, scripted.Picture.toStdString()) || Failed;
    }
    return scripted.Answer;
  }

  void StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon) override {
    std::fprintf(stderr, "screenshots: notice \"%s\": %s\n", title.c_str(), text.c_str());
  }
  std::string PickFolder(const std::string&, const std::string&) override { return GameFolder; }
  TOpenDialogResult CommonDialogShowOpen(const std::string&, const std::string&, const std::string&) override {
    return {};
  }

private:
  const TShot& shot_;
};

// Gives the same folder for any key and value, so the answer depends on the scene and not on what
// is installed on the machine.
class TFixedRegistry : public common::TRegistryReader {
public:
  explicit TFixedRegistry(std::string folder) : folder_(std::move(folder)) {}
  std::string ReadRegistryString(std::string_view, std::string_view) override { return folder_; }

private:
  std::string folder_;
};

// Boxes without a caption of their own show the program's name.
void AsUnweave() { QApplication::setApplicationName(QStringLiteral("Unweave")); }

bool WindowScene(const TShot& shot, const char* name, const std::string& instructions, bool withInfo) {
  AsUnweave();
  const fs::path program = shot.Scratch / "program";
  WriteFile(program / "uninstall" / "uninstall_data.ini", instructions);
  if (withInfo) WriteFile(program / "uninstall" / "uninstall_info.rtf", kInfoDocument);
  TScreenshotUi ui(QString::fromStdString((program / "unweave.lock").string()), shot);
  frmMAIN window(TMainWindowOptions{program, &ui, nullptr});
  if (!window.Form_Load()) return false;
  window.show();
  return shot.Save(window, name);
}

bool NoModScene(const TShot& shot) {
  AsUnweave();
  TScreenshotUi ui(QString::fromStdString((shot.Scratch / "unweave.lock").string()), shot);
  frmMAIN window(TMainWindowOptions{{}, &ui, nullptr});
  if (!window.Form_Load()) return false;
  window.show();
  return shot.Save(window, "unweave-no-mod");
}

// One removal that meets the four pictured questions: the default confirmation, the choice of game, a listed
// file found in a subfolder of override, and a 2DA table to put back.
bool RemovalScene(const TShot& shot) {
  AsUnweave();
  const fs::path program = shot.Scratch / "removal";
  const fs::path game = shot.Scratch / "Velmor2";
  WriteFile(program / "uninstall" / "uninstall_data.ini", kRunInstructions);
  WriteFile(program / "backup" / "appearance.2da", "2DA V2.b\n");
  // 8 signature bytes and 12 zero bytes give 20, the size of a TLK header, here with no strings.
  // The std::string constructor keeps the zeros, where a plain literal would end at the first one.
  WriteFile(game / "dialog.tlk", std::string("TLK V3.0") + std::string(12, '\0'));
  WriteFile(game / "override" / "appearance.2da", "2DA V2.b\n");
  // Lies one folder below the place the instructions list, override\emberfall_helm.uti, which is
  // what raises the subfolder question.
  WriteFile(game / "override" / "armour" / "emberfall_helm.uti", "UTI V3.2");

  TScreenshotUi ui(QString::fromStdString((program / "unweave.lock").string()), shot);
  // Answers go by position: the first question gets 0, the second 1. A question added earlier in
  // the removal would take the wrong picture name and answer, so this list has to change with it.
  ui.Boxes = {{QStringLiteral("msgbox-confirm-default"), 0},
              {QStringLiteral("msgbox-choose-game"), 1},
              {QStringLiteral("msgbox-subfolder"), 1},
              {QStringLiteral("msgbox-2da-replace"), 1}};
  TFixedRegistry registry(game.string());
  TLoadResult loaded = LoadUninstallData(program, ui);
  // An empty library list keeps Steam games on this machine out of the lookup.
  const common::TSteamLibraries noSteam({});
  TRemovalRun run(loaded.Data, ui, registry, noSteam, program);
  const TRunOutcome outcome = run.cmdRemoveMod_Click();
  if (!ui.Boxes.empty()) std::fprintf(stderr, "screenshots: the removal asked fewer questions than pictured\n");
  // All three must hold: Failed catches a question too many or an unsaved picture, a queue with
  // entries left means too few questions, and the outcome catches a run that ended without its
  // report.
  return !ui.Failed && ui.Boxes.empty() && outcome == TRunOutcome::ReportWritten;
}

} // namespace

// The last scene makes four pictures but is chosen by its own name: main() accepts msgbox and
// rejects msgbox-subfolder.
std::vector<TScene> RemoverScenes() {
  return {
      {"unweave-ready", "the Unweave window, ready, with the info document",
       [](const TShot& shot) { return WindowScene(shot, "unweave-ready", kReadyInstructions, true); }},
      {"unweave-broken", "the Unweave window with a broken instruction file",
       [](const TShot& shot) { return WindowScene(shot, "unweave-broken", kBrokenInstructions, true); }},
      {"unweave-no-info", "the compact Unweave window without an info document",
       [](const TShot& shot) { return WindowScene(shot, "unweave-no-info", kReadyInstructions, false); }},
      {"unweave-no-mod", "the Unweave window started without a mod", NoModScene},
      {"msgbox",
       "the message boxes of a removal: msgbox-confirm-default, msgbox-choose-game, msgbox-subfolder, "
       "msgbox-2da-replace",
       RemovalScene},
  };
}

} // namespace screenshots
