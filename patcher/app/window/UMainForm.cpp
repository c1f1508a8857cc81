#include "patcher/app/window/UMainForm.h"

#include "common/CommandLine.h"
#include "common/FileHelpers.h"
#include "common/HelpAndVersion.h"
#include "common/RememberedGameFolders.h"
#include "common/RtfReader.h"
#include "common/Text.h"
#include "common/qt/RichTextQt.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/app/window/InstallOptionDialog.h"
#include "patcher/app/window/QtDialogs.h"
#include "patcher/app/window/WindowSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace kestrun {

namespace {

using qtdialogs::ShownText;
using qtdialogs::TBoxKind;

constexpr const char* kQuitQuestion = "Are you sure you wish to quit?";

// The credit the label holds; shown by every second double-click on the panel.
constexpr const char* kCredit = "Kestrun \u2014 made by the Kestrun team";
// What the window shows when it was started without a mod (an installed program started from a menu).
constexpr const char* kNoModText =
    "No mod is open.\n\nChoose File > Open mod... and pick the mod's folder: the folder that holds \"kestrundata\".";
// What the window shows when the mod offers install options and none was chosen.
constexpr const char* kNoOptionText =
    "No install option is chosen.\n\nChoose File > Choose install option... to pick "
    "how this mod is installed.";
constexpr const char* kAboutPurpose =
    "Installs a game mod by editing the player's talk tables, 2DA tables, GFF files and compiled scripts, as the "
    "mod's instruction file says.";

// The start button's picture: a right-pointing arrow, drawn here so the program carries no image
// files. Drawn at twice the size too, for screens that scale.
QIcon StartArrowIcon() {
  QIcon icon;
  for (int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    QPainterPath arrow;
    arrow.moveTo(2, 6.5);
    arrow.lineTo(8, 6.5);
    arrow.lineTo(8, 3);
    arrow.lineTo(14.5, 8);
    arrow.lineTo(8, 13);
    arrow.lineTo(8, 9.5);
    arrow.lineTo(2, 9.5);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(18, 82, 30), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(46, 139, 62));
    painter.drawPath(arrow);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// While a dialog waits for the user, the busy cursor of a running start action would hide that the
// dialog wants an answer.
class TNormalCursor {
public:
  explicit TNormalCursor(bool busy) : busy_(busy) {
    if (busy_) QApplication::restoreOverrideCursor();
  }
  ~TNormalCursor() {
    if (busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  TNormalCursor(const TNormalCursor&) = delete;
  TNormalCursor& operator=(const TNormalCursor&) = delete;

private:
  bool busy_;
};

} // namespace

TMainForm::TMainForm(const TOpenedMod& mod, QWidget* parent)
    : QMainWindow(parent),
      action_(mod.ProgramFolder, mod.Names.InstructionFileName, mod.Names.DescriptionFileName, mod.DataFolder),
      hasMod_(!mod.ProgramFolder.empty()) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Kestrun (TLK / 2DA / GFF Patcher)"));
  BuildControls();
  BuildShortcuts();
  BuildMenu();
  richLog_ = std::make_unique<TRichLogView>(*txtInfoLog_, txtInfo_);
  plainLog_ = std::make_unique<TPlainLogView>(*txtFallback_);
  UseScriptCompiler(TWindowSettings().ScriptCompiler());
  // The player's own window remembers the game folder chosen last and offers it first.
  common::TGameLookupPlaces places = common::TGameLookupPlaces::OfThisUser();
  places.RememberedFile = common::TRememberedGameFolders::DefaultFile();
  action_.SetGameLookupPlaces(std::move(places));

  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kDesignWidth, kDesignHeight);
  if (const QScreen* where = screen()) {
    const QRect area = where->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

TMainForm::~TMainForm() {
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void TMainForm::BuildControls() {
  panel1_ = new QFrame(this);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel1_->installEventFilter(this);
  setCentralWidget(panel1_);

  txtInfo_ = new QTextBrowser(panel1_);
  txtInfo_->setObjectName(QStringLiteral("txtInfo"));
  txtInfo_->setReadOnly(true);
  // Links in a description open in the desktop's browser; the view itself never navigates away.
  txtInfo_->setOpenLinks(false);
  connect(txtInfo_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
      QDesktopServices::openUrl(url);
    }
  });

  txtInfoLog_ = new TLogWidget(panel1_);
  txtInfoLog_->setObjectName(QStringLiteral("txtInfoLog"));
  txtInfoLog_->hide();

  txtFallback_ = new TLogWidget(panel1_);
  txtFallback_->setObjectName(QStringLiteral("txtFallback"));
  txtFallback_->hide();

  bevel1_ = new QFrame(panel1_);
  bevel1_->setObjectName(QStringLiteral("Bevel1"));
  bevel1_->setFrameShape(QFrame::HLine);
  bevel1_->setFrameShadow(QFrame::Sunken);

  btnQuit_ = new QPushButton(QStringLiteral("&Exit"), panel1_);
  btnQuit_->setObjectName(QStringLiteral("btnQuit"));
  btnQuit_->setAutoDefault(false);
  connect(btnQuit_, &QPushButton::clicked, this, [this] { btnQuitClick(); });

  btnContinue_ = new QPushButton(QStringLiteral("&Start patching"), panel1_);
  btnContinue_->setObjectName(QStringLiteral("btnContinue"));
  btnContinue_->setIcon(StartArrowIcon());
  // The picture stands to the right of the caption.
  btnContinue_->setLayoutDirection(Qt::RightToLeft);
  btnContinue_->setDefault(true);
  connect(btnContinue_, &QPushButton::clicked, this, [this] { btnContinueClick(); });

  btnScriptCompiler_ = new QPushButton(QStringLiteral("Script &compiler..."), panel1_);
  btnScriptCompiler_->setObjectName(QStringLiteral("btnScriptCompiler"));
  btnScriptCompiler_->setAutoDefault(false);
  btnScriptCompiler_->hide();
  connect(btnScriptCompiler_, &QPushButton::clicked, this, [this] { btnScriptCompilerClick(); });

  for (QPushButton* button : {btnQuit_, btnContinue_}) button->setMinimumSize(103, 25);

  lblCoderTag_ = new QLabel(QString::fromUtf8(kCredit), panel1_);
  lblCoderTag_->setObjectName(QStringLiteral("lblCoderTag"));
  QFont terminal(QStringLiteral("Terminal"), 7);
  terminal.setStyleHint(QFont::TypeWriter);
  lblCoderTag_->setFont(terminal);
  lblCoderTag_->setAlignment(Qt::AlignCenter);
  lblCoderTag_->setEnabled(false);
  lblCoderTag_->hide();

  auto* views = new QGridLayout;
  views->setContentsMargins(0, 0, 0, 0);
  views->addWidget(txtInfo_, 0, 0);
  views->addWidget(txtInfoLog_, 0, 0);
  views->addWidget(txtFallback_, 0, 0);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(btnQuit_);
  buttons->addWidget(btnScriptCompiler_);
  buttons->addWidget(lblCoderTag_, 1);
  buttons->addWidget(btnContinue_);
  // The label's place is kept while it is hidden, so the buttons never move.
  QSizePolicy keepPlace = lblCoderTag_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  lblCoderTag_->setSizePolicy(keepPlace);

  // The views and buttons keep 8 pixels from the panel's outer edge, its bevel included.
  const int inset = 8 - panel1_->frameWidth();
  auto* column = new QVBoxLayout(panel1_);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(8);
  column->addLayout(views, 1);
  column->addWidget(bevel1_);
  column->addLayout(buttons);

  statusBar1_ = statusBar();
  statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
}

void TMainForm::BuildShortcuts() {
  // Enter presses the focused button, else the start button; Esc presses Exit. A disabled button
  // is not pressed.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      QPushButton* target = focused != nullptr ? focused : btnContinue_;
      if (target->isEnabled() && target->isVisible()) target->click();
    });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (btnQuit_->isEnabled()) btnQuit_->click();
  });
}

void TMainForm::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  actOpenMod_ = file->addAction(QStringLiteral("&Open mod..."), this, [this] { OpenModClick(); });
  actOpenMod_->setObjectName(QStringLiteral("actOpenMod"));
  actOpenMod_->setShortcut(QKeySequence::Open);
  actChooseOption_ =
      file->addAction(QStringLiteral("Choose &install option..."), this, [this] { ChooseOptionClick(); });
  actChooseOption_->setObjectName(QStringLiteral("actChooseOption"));
  // Shown only for a mod that offers install options.
  actChooseOption_->setVisible(false);
  actUninstall_ = file->addAction(QStringLiteral("&Uninstall mod..."), this, [this] { UninstallClick(); });
  actUninstall_->setObjectName(QStringLiteral("actUninstall"));
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  actAbout_ = help->addAction(QStringLiteral("&About Kestrun"), this, [this] { AboutClick(); });
  actAbout_->setObjectName(QStringLiteral("actAbout"));
}

void TMainForm::ShowDescription(const std::string& path) {
  // A log shown in txtInfo's place gives way to the description again.
  if (!txtInfoLog_->isHidden()) {
    txtInfoLog_->hide();
    txtInfo_->show();
  }
  txtInfo_->clear();
  txtInfo_->setLineWrapMode(QTextEdit::WidgetWidth);
  // Tabs stop every half inch, as in the word processors descriptions are written with.
  txtInfo_->setTabStopDistance(txtInfo_->logicalDpiX() / 2.0);
  common::SetStyledDocument(*txtInfo_->document(), common::ReadRtf(common::ReadWholeFile(path)));
  txtInfo_->moveCursor(QTextCursor::Start);
}

void TMainForm::FormShow() {
  if (!hasMod_) {
    // Nothing to warn of: the player has not chosen a mod yet.
    txtInfo_->setPlainText(QString::fromUtf8(kNoModText));
    btnContinue_->setEnabled(false);
    return;
  }
  if (!optionAsked_) {
    optionAsked_ = true;
    if (!ChooseInstallOption()) {
      txtInfo_->setPlainText(QString::fromUtf8(kNoOptionText));
      btnContinue_->setEnabled(false);
      return;
    }
  }
  ShowState();
}

bool TMainForm::ChooseInstallOption() {
  const TInstallOptionList list = ReadInstallOptions(action_.DataFolder());
  for (const std::string& problem : list.Problems) ShowWarningBox(problem);
  actChooseOption_->setVisible(!list.Options.empty());
  if (list.Options.empty()) return true;
  const std::optional<size_t> chosen = AskInstallOption(list.Options);
  if (!chosen || *chosen >= list.Options.size()) return false;
  action_.UseInstallOption(list.Options[*chosen]);
  return true;
}

void TMainForm::ShowState() {
  const TShowState state = action_.FormShow(*this);
  setWindowTitle(ShownText(state.WindowCaption));
  if (!state.DescriptionPath.empty()) {
    try {
      ShowDescription(state.DescriptionPath);
    } catch (const std::exception& failure) {
      // A description that exists but cannot be read: said as it is; the window stays usable.
      ShowFailureBox(failure.what());
    }
    btnContinue_->setText(ShownText(state.StartCaption));
  }
  btnScriptCompiler_->setVisible(state.CompilesScripts);
  // Only ever disabled here (ChooseOptionClick enables it for another option before a run): after a run
  // the start button stays disabled for good.
  if (!state.StartEnabled) btnContinue_->setEnabled(false);
}

void TMainForm::btnContinueClick() {
  try {
    const TStartResult result = action_.BtnContinueClick(*this);
    // The closing steps and the saving of the log have been taken; what no handler expected is
    // left to show in the application's error box.
    if (result.UnlistedFailure) ShowFailureBox(*result.UnlistedFailure);
    if (result.LogSaveFailure) ShowFailureBox(*result.LogSaveFailure);
  } catch (const std::exception& failure) {
    // A failure before the run, which the start action passes on as it is.
    if (running_) StartActionEnded();
    ShowFailureBox(failure.what());
  }
}

void TMainForm::btnScriptCompilerClick() {
  const std::optional<std::string> answer = AskScriptCompiler(scriptCompiler_);
  if (!answer) return;
  const std::string commandLine(common::Trim(*answer));
  try {
    common::SplitCommandLine(commandLine);
  } catch (const common::ECommandLineError& failure) {
    ShowWarningBox("The script compiler \"" + commandLine + "\" cannot be used: " + failure.what() + ".");
    return;
  }
  TWindowSettings().SetScriptCompiler(commandLine);
  UseScriptCompiler(commandLine);
}

void TMainForm::UseScriptCompiler(std::string commandLine) {
  scriptCompiler_ = std::move(commandLine);
  action_.SetScriptCompiler({.CommandLine = scriptCompiler_});
  btnScriptCompiler_->setToolTip(scriptCompiler_.empty() ? QStringLiteral("No script compiler is set.")
                                                         : QString::fromStdString(scriptCompiler_));
}

std::optional<std::string> TMainForm::AskScriptCompiler(const std::string& current) {
  bool ok = false;
  const QString answer = QInputDialog::getText(
      this, QStringLiteral("Script compiler"),
      QStringLiteral("The command that compiles this mod's scripts, for example\n"
                     "    /opt/tools/compile -o {out} {in}\n"
                     "{in} stands for the script to compile and {out} for the compiled script to write; a "
                     "program alone is given both. It is split like a shell line but run without a shell.\n"
                     "Leave it empty for none."),
      QLineEdit::Normal, QString::fromStdString(current), &ok);
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

void TMainForm::btnQuitClick() {
  if (Finished() || AskYesNo(kQuitQuestion)) EndApplication();
}

void TMainForm::FormResize() {
  for (QAbstractScrollArea* view :
       {static_cast<QAbstractScrollArea*>(txtFallback_), static_cast<QAbstractScrollArea*>(txtInfoLog_),
        static_cast<QAbstractScrollArea*>(txtInfo_)}) {
    if (!view->isHidden()) view->viewport()->update();
  }
}

void TMainForm::Panel1DblClick() {
  if (creditArmed_) lblCoderTag_->setVisible(lblCoderTag_->isHidden());
  creditArmed_ = !creditArmed_;
}

void TMainForm::OpenModClick() {
  if (running_) return;
  const std::string folder = AskModFolder(RememberedModFolder());
  if (folder.empty()) return;
  TWindowSettings().SetLastModFolder(folder);
  if (OnOpenMod) OnOpenMod(ModOfFolder(folder));
}

std::string TMainForm::RememberedModFolder() { return TWindowSettings().LastModFolder(); }

void TMainForm::ChooseOptionClick() {
  // Only before a run: the option decides what the run installs.
  if (running_ || !actChooseOption_->isEnabled() || !ChooseInstallOption()) return;
  btnContinue_->setEnabled(true);
  ShowState();
}

std::string TMainForm::AboutText() { return "Kestrun " + common::ProgramVersion() + "\n\n" + kAboutPurpose; }

void TMainForm::AboutClick() { ShowAboutBox(AboutText()); }

void TMainForm::UninstallClick() { action_.UninstallClick(*this); }

void TMainForm::ShowWarningBox(const std::string& text) {
  FlushLogs();
  const TNormalCursor cursor(busyCursor_);
  qtdialogs::ExecMessageBox(TBoxKind::Warning, text, this);
}

void TMainForm::ShowInfoBox(const std::string& text) {
  FlushLogs();
  const TNormalCursor cursor(busyCursor_);
  qtdialogs::ExecMessageBox(TBoxKind::Information, text, this);
}

bool TMainForm::AskYesNo(const std::string& question) {
  FlushLogs();
  const TNormalCursor cursor(busyCursor_);
  return qtdialogs::ExecMessageBox(TBoxKind::Confirm, question, this);
}

std::optional<std::string> TMainForm::ExecuteOpenFile(const TOpenFileRequest& request) {
  FlushLogs();
  const TNormalCursor cursor(busyCursor_);
  return qtdialogs::ExecOpenFileDialog(request, this);
}

std::string TMainForm::BrowseForFolder(const TFolderRequest& request) {
  FlushLogs();
  const TNormalCursor cursor(busyCursor_);
  const std::string folder = qtdialogs::BrowseForFolder(request.Title, request.StartFolder, this);
  if (std::optional<std::string> problem = RememberChosenGameFolder(request, folder))
    qtdialogs::ExecMessageBox(TBoxKind::Warning, *problem, this);
  return folder;
}

void TMainForm::ShowFailureBox(const std::string& text) {
  FlushLogs();
  const TNormalCursor cursor(busyCursor_);
  qtdialogs::ExecMessageBox(TBoxKind::Failure, text, this);
}

void TMainForm::EndApplication() { QCoreApplication::quit(); }

std::string TMainForm::AskModFolder(const std::string& startFolder) {
  return qtdialogs::BrowseForFolder("Open mod", startFolder, this);
}

std::optional<size_t> TMainForm::AskInstallOption(const std::vector<TInstallOption>& options) {
  return ExecInstallOptionDialog(options, this);
}

void TMainForm::ShowAboutBox(const std::string& text) { qtdialogs::ExecMessageBox(TBoxKind::About, text, this); }

TLogView& TMainForm::RichLogView() { return *richLog_; }

TLogView& TMainForm::PlainLogView() { return *plainLog_; }

void TMainForm::RunStarting(bool showPlainLog) {
  running_ = true;
  menuBar()->setEnabled(false);
  // What a run installed is not chosen again.
  actChooseOption_->setEnabled(false);
  btnContinue_->setEnabled(false);
  btnQuit_->setEnabled(false);
  // The run uses the compiler it started with; after it only Exit remains.
  btnScriptCompiler_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  busyCursor_ = true;
  if (showPlainLog) {
    txtInfo_->hide();
    txtInfoLog_->hide();
    txtFallback_->show();
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMainForm::StartActionEnded() {
  FlushLogs();
  if (busyCursor_) QApplication::restoreOverrideCursor();
  busyCursor_ = false;
  running_ = false;
  menuBar()->setEnabled(true);
  btnQuit_->setEnabled(true);
  btnQuit_->setFocus();
}

void TMainForm::FlushLogs() {
  richLog_->Flush();
  plainLog_->Flush();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Shown by the program, not restored from a minimised state by the desktop.
  if (event->spontaneous()) return;
  try {
    FormShow();
  } catch (const std::exception& failure) {
    ShowFailureBox(failure.what());
  }
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A run cannot be stopped half-way: its log would not be saved and the user would not learn how
  // it ended. Closing by the frame works again once it is over.
  if (running_) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel1_ && event->type() == QEvent::MouseButtonDblClick) Panel1DblClick();
  return QMainWindow::eventFilter(watched, event);
}

} // namespace kestrun
