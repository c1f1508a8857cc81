// kestrun-screenshots OUTDIR: renders the patcher's window offscreen into OUTDIR/kestrun-*.png, a
// sample mod built in a scratch folder: the window showing the mod's description, the window after
// a run with its coloured log (warnings and errors included), the plain-text log, and the warning,
// information and confirmation boxes. Each picture gets a plain title bar drawn here, so the
// window's caption shows as it would on a desktop.

#include "patcher/app/QtDialogs.h"
#include "patcher/app/UMainForm.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using kestrun::TMainForm;
using kestrun::qtdialogs::TBoxKind;

// A raw string, so the RTF backslashes stand as they are. The colour table begins with an empty
// entry, the default colour; \cf1 to \cf3 pick the three colours after it.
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

// Must stay inside [Settings] to its end, because extra settings are added straight after it and
// the next section starts only with kModLists. The escapes in the caption are the UTF-8 bytes of a
// long dash.
constexpr const char* kLogSettings =
    "[Settings]\nFileExists=1\nInstallerMode=1\nWindowCaption=Blade of Dawn \xE2\x80\x94 Installer\n"
    "ConfirmMessage=N/A\nLogLevel=4\n";
// Partly wrong on purpose, to put warnings and errors into the pictured log: 2DAMEMORY3 is used
// but not set here, and the table has no "sheen" column. The rest is sound: the club is row 1, and
// the new blade becomes row 2.
constexpr const char* kModLists =
    "[TLKList]\nStrRef0=0\nStrRef1=1\n"
    "[2DAList]\nTable0=baseitems.2da\n"
    "[baseitems.2da]\nChangeRow0=rebalance_club\nAddRow0=add_blade\nPolish0=shine\n"
    "[rebalance_club]\nRowIndex=1\ncost=2DAMEMORY3\n"
    "[add_blade]\nExclusiveColumn=label\nlabel=blade_of_dawn\nname=StrRef1\ncost=250\nweight=30\nsheen=bright\n"
    "2DAMEMORY1=RowIndex\n";

// Both folder names end in a slash, since file names are appended to them directly.
constexpr const char* kProgramFolder = "Blade of Dawn/";
constexpr const char* kGameFolder = "Games/Velmor/";

// The sample mod and a game folder to install it into, below `root`.
void WriteSampleMod(const testsupport::TempFolder& root, const std::string& settings) {
  const std::string data = std::string(kProgramFolder) + "kestrundata/";
  root.Write(data + "changes.ini", settings + kModLists);
  root.Write(data + "info.rtf", kDescription);
  root.Write(data + "append.tlk", testsupport::TlkBuilder().Add("Short Sword").Add("Blade of Dawn").Build());
  // The table lies only in the mod's folder, while the game's override folder starts out empty.
  root.Write(data + "baseitems.2da", testsupport::TwoDABuilder()
                                         .Columns({"label", "name", "cost", "weight"})
                                         .Row("0", {"short_sword", "0", "40", "20"})
                                         .Row("1", {"club", "****", "8", "30"})
                                         .Build());
  root.Write(std::string(kGameFolder) + "dialog.tlk", testsupport::TlkBuilder().Add("Short Sword").Add("Club").Build());
  root.MakeFolder(std::string(kGameFolder) + "override");
}

// The window with every question answered Yes, the game folder picked and no box shown: the boxes
// are pictured on their own.
class TSampleForm final : public TMainForm {
public:
  // parent_path() removes the trailing slash: ".../Games/Velmor/" becomes ".../Games/Velmor". The
  // base class is built first, so a box shown from its constructor would not reach the overrides
  // below.
  explicit TSampleForm(const testsupport::TempFolder& root)
      : TMainForm((root.Path() / kProgramFolder).string(), kestrun::TCommandLineNames{}),
        gameFolder_((root.Path() / kGameFolder).parent_path().string()) {}

  // Boxes go to the error stream instead of the screen: a modal box would wait for a click that
  // nobody gives.
  void ShowWarningBox(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
  void ShowInfoBox(const std::string&) override {}
  void ShowFailureBox(const std::string& text) override { std::fprintf(stderr, "failure: %s\n", text.c_str()); }
  bool AskYesNo(const std::string&) override { return true; }
  // Acts as a cancelled file dialog. The sample mod installs into a folder, so BrowseForFolder is
  // the answer that counts.
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override { return std::nullopt; }
  std::string BrowseForFolder(const std::string&) override { return gameFolder_; }

private:
  std::string gameFolder_;
};

void Settle() {
  // Handling one event can post others, such as a repaint after a layout, so one pass may not be
  // enough. The fixed count keeps the wait short.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A window's picture inside a plain frame with its caption, as a desktop would show it.
QImage Framed(QWidget& window) {
  // The grab must come after this, or the picture could show a window not yet laid out.
  Settle();
  const QPixmap client = window.grab();
  constexpr int kBorder = 1;
  constexpr int kTitle = 28;
  // Room for the border on all sides and the title bar on top: a 400 x 300 window gives a 402 x
  // 330 picture.
  QImage image(client.width() + 2 * kBorder, client.height() + kTitle + 2 * kBorder, QImage::Format_ARGB32);
  // Fills the picture with the border's colour; the bar and the window cover all but the outer
  // pixel.
  image.fill(QColor(110, 118, 128));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect bar(kBorder, kBorder, client.width(), kTitle);
  painter.fillRect(bar, QColor(232, 235, 239));
  painter.setPen(QColor(205, 209, 214));
  // The bar's last row is y = 28, and the window's picture starts just below it at 29.
  painter.drawLine(bar.bottomLeft(), bar.bottomRight());
  QFont font = QApplication::font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(40, 44, 52));
  // The same 36 pixels are kept free on both sides: the right side needs them for the close mark,
  // and taking them on the left too keeps the caption centred.
  painter.drawText(bar.adjusted(36, 0, -36, 0), Qt::AlignCenter, window.windowTitle());
  // A close mark at the right end of the bar.
  const QPointF mark(bar.right() - 16.0, bar.center().y() + 0.5);
  painter.setPen(QPen(QColor(80, 86, 96), 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(mark + QPointF(-4, -4), mark + QPointF(4, 4));
  painter.drawLine(mark + QPointF(-4, 4), mark + QPointF(4, -4));
  painter.drawPixmap(kBorder, kBorder + kTitle, client);
  // Painting has to end before the image is handed back, because a painter must not outlive its
  // work on it.
  painter.end();
  return image;
}

bool Save(const QImage& image, const QDir& out, const char* name) {
  const QString path = out.filePath(QString::fromLatin1(name));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "kestrun-screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  // Written paths go to standard output and failures to the error stream, so the output is a plain
  // list of the pictures made.
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Continue is not pressed here, so the window still shows the mod's description.
bool ShootDescription(const QDir& out) {
  testsupport::TempFolder root;
  WriteSampleMod(root, kLogSettings);
  TSampleForm form(root);
  form.show();
  return Save(Framed(form), out, "kestrun-description.png");
}

// Each call builds its own folders, so a run does not meet the changes of an earlier one.
bool ShootRun(const QDir& out, const std::string& extraSettings, const char* name) {
  testsupport::TempFolder root;
  WriteSampleMod(root, kLogSettings + extraSettings);
  TSampleForm form(root);
  form.show();
  // The picture is taken right after this, which relies on the run being over when click()
  // returns.
  form.btnContinue().click();
  return Save(Framed(form), out, name);
}

bool ShootBox(const QDir& out, TBoxKind kind, const std::string& text, const char* name) {
  // Declared before the box, so the box is destroyed first. The other way round, the owner would
  // delete its child and the unique_ptr would delete it again.
  QWidget owner;
  const std::unique_ptr<QMessageBox> box = kestrun::qtdialogs::MakeMessageBox(kind, text, &owner);
  // show() returns at once, where exec() would block until somebody answered.
  box->show();
  const bool saved = Save(Framed(*box), out, name);
  box->hide();
  return saved;
}

} // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication is created, as that is when Qt picks its platform. A value
  // already set wins, so the windows can also be shown on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrun"));
  // A fixed style, so the pictures do not follow the look of the desktop they are made on.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Checked only now because QApplication takes Qt's own options out of argc and argv, leaving one
  // argument to count.
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrun-screenshots OUTDIR\n");
    return 64;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath also succeeds when the folder is already there, so a second run writes into the same
  // one.
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "kestrun-screenshots: cannot create %s\n", argv[1]);
    return 1;
  }
  try {
    bool ok = ShootDescription(out);
    // The call stands before "&& ok" so that it is made even after an earlier failure; the other
    // order would skip the remaining pictures.
    ok = ShootRun(out, "", "kestrun-log.png") && ok;
    ok = ShootRun(out, "PlaintextLog=1\n", "kestrun-plaintext-log.png") && ok;
    ok = ShootBox(out, TBoxKind::Warning,
                  "Unable to load the instructions text! Make sure the \"kestrundata\" folder containing the "
                  "\"info.rtf\" file is located in the same folder as this application.",
                  "kestrun-warning-box.png") &&
         ok;
    ok = ShootBox(out, TBoxKind::Information,
                  "The Installer is finished. Please check the progress log to ensure no errors or warnings occured.",
                  "kestrun-information-box.png") &&
         ok;
    ok = ShootBox(out, TBoxKind::Confirm, "This will start patching the necessary game files. Do you want to do this?",
                  "kestrun-confirm-box.png") &&
         ok;
    return ok ? 0 : 1;
  } catch (const std::exception& failure) {
    // Unlike a failed save, an exception ends the program without trying the remaining pictures.
    std::fprintf(stderr, "kestrun-screenshots: %s\n", failure.what());
    return 1;
  }
}
