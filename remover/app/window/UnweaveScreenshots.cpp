// Renders the Unweave window and the rich message boxes of a removal offscreen into PNG files, from sample
// instruction files the tool writes into its own scratch folder.
//
// Usage: unweave-screenshots --out FOLDER [SCENE...]    (no scene: all)
//        unweave-screenshots --list

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "remover/app/RegistryStuff.h"
#include "remover/app/RemovalRun.h"
#include "remover/app/UninstallData.h"
#include "remover/app/window/QtRemoverUi.h"
#include "remover/app/window/frmMAIN.h"
#include "remover/controls/frmMsgBoxEx.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace unweave;

// Height in pixels of the drawn title bar, including the one-pixel border above it.
constexpr int kTitleBarHeight = 30;

// A plain window frame with the title, so a picture shows the caption as a desktop would.
QImage Framed(QWidget& window) {
  // On a dense screen grab() returns more pixels than the window's logical size; dividing by the
  // ratio gives the size that the frame is laid out in.
  const QPixmap content = window.grab();
  const QSize size = content.size() / content.devicePixelRatio();
  // One pixel of border is added left, right and below, while the top border is part of the title
  // bar. A window of 400 by 300 gives a picture of 402 by 331.
  QImage image(size.width() + 2, size.height() + kTitleBarHeight + 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(96, 104, 116));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRect(1, 1, size.width(), kTitleBarHeight - 1), QColor(54, 62, 74));
  QFont title = QApplication::font();
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(240, 242, 245));
  // The caption's area ends 32 pixels before the window's right edge and the cross begins 21
  // before it, so a long caption cannot run into the cross.
  painter.drawText(QRect(12, 1, size.width() - 44, kTitleBarHeight - 1), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.setPen(QPen(QColor(220, 224, 230), 1.6));
  const QPointF close(size.width() - 16, kTitleBarHeight / 2.0);
  painter.drawLine(close + QPointF(-5, -5), close + QPointF(5, 5));
  painter.drawLine(close + QPointF(5, -5), close + QPointF(-5, 5));
  painter.drawPixmap(QRect(1, kTitleBarHeight, size.width(), size.height()), content);
  return image;
}

// Handling one event can post others, such as layout and paint requests, so several passes are
// made before the window is pictured.
void Settle(QWidget& window) {
  window.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Paths of written pictures go to standard output and errors to standard error, so the output can
// be read as a list of files.
bool Save(const QImage& image, const QString& folder, const QString& name) {
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "unweave-screenshots: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s\n", path.toLocal8Bit().constData());
  return true;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  common::AtomicFile::WriteWholeFile(path, bytes);
}

// Each line, the last included, ends with CR LF, one of the line ends SplitInstructionLines
// recognises.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The colour table starts with an empty entry, which is colour 0, so \cf1 is black, \cf2 dark red,
// \cf3 dark blue, \cf4 green and \cf5 bright red. Adjacent literals without a comma between them
// join into one line, so a comma added there would split it.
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

// The confirmation message is opened here but its end marker is left out; the "unweave-broken"
// scene relies on this.
const std::string kBrokenInstructions = CrLf({
    "#window_caption=Emberfall Armoury - Unweave",
    "#game=2",
    "#confirm_message_begin#",
    "\\cf1 This removes the \\b Emberfall Armoury\\b0  from your game.\\par ",
    "#file_list",
    "override\\emberfall_helm.uti",
});

// No confirmation message is given, so the default text is pictured. The remaining keys lead to
// the other questions of RemovalScene, so a change here must be matched in its list of boxes.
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
  // One expected question: the picture's name without ".png", and the number MsgBoxEx returns for
  // it.
  struct TBox {
    QString Picture; // empty: not pictured
    int32_t Answer;
  };

  TScreenshotUi(const QString& lockFile, QString outFolder) : TQtRemoverUi(lockFile), outFolder_(std::move(outFolder)) {
    // Reports success without starting a desktop program.
    UrlOpener = [](const QUrl&) { return true; };
  }

  // Used up from the front, so the entries must stand in the order in which the questions are
  // asked.
  std::deque<TBox> Boxes;
  std::string GameFolder;
  // Once set it stays set: by an unexpected question or by a picture that could not be saved.
  bool Failed = false;

  int32_t MsgBoxEx(const std::string& sPrompt, const std::string& sTitle, int16_t iIcon, int16_t iButtons, bool bOnTop,
                   int32_t lFontSize, const std::string& b1, const std::string& b2, const std::string& b3,
                   const std::string& b4, int32_t def, bool /*beep*/, int32_t bw, int32_t bh, int32_t rtb,
                   int32_t requested) override {
    // A question beyond the list is answered with -1 instead of waiting for a person, and the
    // scene counts as failed.
    if (Boxes.empty()) {
      std::fprintf(stderr, "unweave-screenshots: unexpected question \"%s\"\n", sTitle.c_str());
      Failed = true;
      return -1;
    }
    const TBox box = Boxes.front();
    Boxes.pop_front();
    if (!box.Picture.isEmpty()) {
      // The beep is passed as false whatever the caller asked for, so rendering stays silent.
      TMsgBoxExParams params{sPrompt, sTitle, iIcon, iButtons, bOnTop, lFontSize, {b1, b2, b3, b4},
                             def,     false,  bw,    bh,       rtb,    requested};
      frmMsgBoxEx dialog(params);
      // The dialog is shown but not executed, so control comes back here without a click.
      Settle(dialog);
      // Save stands on the left so that it runs even after an earlier failure; with Failed first,
      // the short circuit would skip the picture.
      Failed = !Save(Framed(dialog), outFolder_, box.Picture) || Failed;
    }
    return box.Answer;
  }

  void StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon) override {
    // Notices do not set Failed; a scene notices their cause only through its own result.
    std::fprintf(stderr, "unweave-screenshots: notice \"%s\": %s\n", title.c_str(), text.c_str());
  }
  std::string PickFolder(const std::string&, const std::string&) override { return GameFolder; }
  TOpenDialogResult CommonDialogShowOpen(const std::string&, const std::string&, const std::string&) override {
    return {};
  }

private:
  QString outFolder_;
};

// Gives the same folder for any key and value asked for, so the removal is led to the sample game
// whatever the machine has installed.
class TFixedRegistry : public TRegistryReader {
public:
  explicit TFixedRegistry(std::string folder) : folder_(std::move(folder)) {}
  std::string ReadRegistryString(std::string_view, std::string_view) override { return folder_; }

private:
  std::string folder_;
};

// Name is what the command line selects by, Shows is the text for --list, and Render returns false
// when the scene failed.
struct TScene {
  const char* Name;
  const char* Shows;
  std::function<bool(const fs::path& scratch, const QString& out)> Render;
};

bool RenderWindow(const fs::path& programFolder, const QString& out, const QString& name) {
  // The lock file lies in the scene's own folder, so a running Unweave, whose default lock is in
  // the temporary folder, does not affect the picture. The window keeps a pointer to ui, which is
  // declared first and therefore destroyed last.
  TScreenshotUi ui(QString::fromStdString((programFolder / "unweave.lock").string()), out);
  frmMAIN window(TMainWindowOptions{programFolder, &ui, nullptr});
  if (!window.Form_Load()) return false;
  Settle(window);
  return Save(Framed(window), out, name);
}

bool WindowScene(const fs::path& scratch, const QString& out, const char* name, const std::string& instructions,
                 bool withInfo) {
  // Each scene has a program folder of its own, named like its picture, so files of one scene
  // cannot show up in another.
  const fs::path program = scratch / name;
  Write(program / "uninstall" / "uninstall_data.ini", instructions);
  if (withInfo) Write(program / "uninstall" / "uninstall_info.rtf", kInfoDocument);
  return RenderWindow(program, out, QString::fromLatin1(name));
}

// One removal that meets the four pictured questions: the default confirmation, the choice of game, a listed
// file found in a subfolder of override, and a 2DA table to put back.
bool RemovalScene(const fs::path& scratch, const QString& out) {
  const fs::path program = scratch / "removal";
  const fs::path game = scratch / "Velmor2";
  Write(program / "uninstall" / "uninstall_data.ini", kRunInstructions);
  Write(program / "backup" / "appearance.2da", "2DA V2.b\n");
  // The zero bytes are appended as a counted string because a plain literal would end at the first
  // of them; the file is 20 bytes long.
  Write(game / "dialog.tlk", std::string("TLK V3.0") + std::string(12, '\0'));
  Write(game / "override" / "appearance.2da", "2DA V2.b\n");
  // The instructions list this file directly in override, but it is put one folder deeper to bring
  // up the subfolder question.
  Write(game / "override" / "armour" / "emberfall_helm.uti", "UTI V3.2");

  TScreenshotUi ui(QString::fromStdString((program / "unweave.lock").string()), out);
  // The order follows the removal: confirmation, game, listed file, table. Each number is handed
  // back unchanged as the answer to its question.
  ui.Boxes = {{QStringLiteral("msgbox-confirm-default"), 0},
              {QStringLiteral("msgbox-choose-game"), 1},
              {QStringLiteral("msgbox-subfolder"), 1},
              {QStringLiteral("msgbox-2da-replace"), 1}};
  TFixedRegistry registry(game.string());
  TLoadResult loaded = LoadUninstallData(program, ui);
  TRemovalRun run(loaded.Data, ui, registry, program);
  const TRunOutcome outcome = run.cmdRemoveMod_Click();
  if (!ui.Boxes.empty()) std::fprintf(stderr, "unweave-screenshots: the removal asked fewer questions than pictured\n");
  // All three conditions are needed: pictures saved with no surprise question, no listed question
  // left unasked, and the removal run through to its report.
  return !ui.Failed && ui.Boxes.empty() && outcome == TRunOutcome::ReportWritten;
}

// Built on the first call and then shared by the listing, the rendering loop and the final count.
// Scenes are rendered in this order, and "msgbox" alone yields four pictures, none of them named
// after the scene.
const std::vector<TScene>& Scenes() {
  static const std::vector<TScene> scenes = {
      {"unweave-ready", "the main window, ready, with the info document",
       [](const fs::path& s, const QString& o) {
         return WindowScene(s, o, "unweave-ready", kReadyInstructions, true);
       }},
      {"unweave-broken", "the main window with a broken instruction file",
       [](const fs::path& s, const QString& o) {
         return WindowScene(s, o, "unweave-broken", kBrokenInstructions, true);
       }},
      {"unweave-no-info", "the compact main window without an info document",
       [](const fs::path& s, const QString& o) {
         return WindowScene(s, o, "unweave-no-info", kReadyInstructions, false);
       }},
      {"msgbox",
       "the message boxes of a removal: msgbox-confirm-default, msgbox-choose-game, msgbox-subfolder, "
       "msgbox-2da-replace",
       RemovalScene},
  };
  return scenes;
}

// The result 64 tells a wrong command line from a failed rendering, which ends with 1.
int Usage() {
  std::fprintf(stderr, "usage: unweave-screenshots --out FOLDER [SCENE...]\n       unweave-screenshots --list\n");
  return 64;
}

} // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt picks its platform. A value
  // already set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Unweave"));
  // A fixed style keeps the pictures from following the desktop's own look.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  QStringList arguments = QApplication::arguments().mid(1);
  // Matches only when --list is the sole argument; with anything after it the next check ends in
  // the usage text.
  if (arguments == QStringList{QStringLiteral("--list")}) {
    for (const TScene& scene : Scenes()) std::printf("%-16s %s\n", scene.Name, scene.Shows);
    return 0;
  }
  if (arguments.size() < 2 || arguments[0] != QStringLiteral("--out")) return Usage();
  const QString out = arguments[1];
  const QStringList wanted = arguments.mid(2);
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "unweave-screenshots: cannot create %s\n", out.toLocal8Bit().constData());
    return 1;
  }
  // A fixed scratch folder keeps the paths the pictures show the same from one run to the next.
  QDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("unweave-screenshots")));
  // Clears what an interrupted run may have left, which could otherwise get into the pictures;
  // mkpath(".") then makes the folder itself again.
  scratch.removeRecursively();
  if (!scratch.mkpath(QStringLiteral("."))) return 1;

  int failures = 0;
  int rendered = 0;
  for (const TScene& scene : Scenes()) {
    // Without names every scene is taken; given names must match exactly, including letter case.
    if (!wanted.isEmpty() && !wanted.contains(QLatin1String(scene.Name))) continue;
    ++rendered;
    // A failed scene is counted and the remaining ones are still rendered.
    if (!scene.Render(fs::path(scratch.path().toStdString()), out)) {
      std::fprintf(stderr, "unweave-screenshots: scene %s failed\n", scene.Name);
      ++failures;
    }
  }
  scratch.removeRecursively();
  // Catches names that matched no scene, and names given twice: "unweave-ready other" renders 1 of
  // 2 and ends with the usage text, although the first picture has been written. This result takes
  // precedence over failures.
  if (rendered != (wanted.isEmpty() ? static_cast<int>(Scenes().size()) : wanted.size())) return Usage();
  return failures == 0 ? 0 : 1;
}
