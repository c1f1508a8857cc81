/*
 * Builds the remover's window and carries its state from loading to the end of a removal. The
 * constructor settles where dialogs, registry and Steam libraries come from and builds the
 * controls and menu; Form_Load must follow before the window is of use, as it fills data_ and
 * state_ and lets ApplyState turn them into captions, buttons and a document view. The remove
 * button hands the same data to a TRemovalRun, and running_ and ended_ keep the other commands out
 * while that run works or once it has ended the window.
 */
#include "remover/app/window/frmMAIN.h"

#include "common/GameLookup.h"
#include "common/ModFolder.h"
#include "common/qt/RichTextQt.h"
#include "remover/app/Common.h"
#include "remover/app/RemovalRun.h"
#include "remover/app/UsageDocument.h"
#include "remover/app/window/QtRemoverUi.h"
#include "remover/controls/Create_RTB.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace unweave {

namespace {

// The window's own layout: Label1 as a heading, the document area below it, the two buttons in a row at the
// bottom; the window can be resized, and without a document it keeps the compact height of its other controls.
constexpr int kMargin = 12;
// Smallest size of the document area, set on the placeholder frame and taken over by the document
// view that replaces it.
constexpr int kDocumentWidth = 600;
constexpr int kDocumentHeight = 340;
constexpr double kAlarmPointSize = 12.0;

// What the window says when it was started without a mod (an installed program started from a menu).
constexpr std::string_view kNoModCaption = "No mod is open";
// Shown in the label that otherwise reports a missing info document, so no extra control is needed
// for a window without a mod.
constexpr std::string_view kNoModNotice =
    "Choose File > Open mod... and pick the mod's folder: the folder that holds \"uninstall\".";
constexpr std::string_view kAboutPurpose =
    "Takes a game mod out again as its uninstall instructions say, and reports every step.";

// Title of a new window, and the fallback in ApplyState when the loaded state brings no caption of
// its own.
QString DesignedCaption() { return QString::fromStdString("Unweave - Version: " + VersionText()); }

} // namespace

// For each of the three services, a pointer given in the options is borrowed and must outlive the
// window. A null one makes the window create its own, held in the matching own... member, so that
// ui_, registry_ and steam_ are set in either case and the rest of the class need not ask who owns
// them.
frmMAIN::frmMAIN(TMainWindowOptions options, QWidget* parent)
    : QWidget(parent), programFolder_(std::move(options.ProgramFolder)) {
  setObjectName(QStringLiteral("frmMAIN"));
  if (options.Ui == nullptr) ownUi_ = std::make_unique<TQtRemoverUi>();
  ui_ = options.Ui != nullptr ? options.Ui : ownUi_.get();
  // Dialogs shared between windows change owner here, so the window constructed last is the one
  // they belong to.
  ui_->SetOwner(this);
  if (options.Registry == nullptr) {
    ownRegistry_ = std::make_unique<common::TWineRegistry>(common::TWineRegistry::DefaultPrefix());
  }
  registry_ = options.Registry != nullptr ? options.Registry : ownRegistry_.get();
  if (options.Steam == nullptr) {
    ownSteam_ = std::make_unique<common::TSteamLibraries>(common::TGameLookupPlaces::OfThisUser().SteamFolders);
  }
  steam_ = options.Steam != nullptr ? options.Steam : ownSteam_.get();
  setWindowTitle(DesignedCaption());
  // The controls come first: BuildMenu attaches its bar to the layout_ that BuildControls creates.
  BuildControls();
  BuildMenu();
}

// Defaulted here and not in the header, where the types held by the unique_ptr members are only
// declared; deleting them needs their full definitions.
frmMAIN::~frmMAIN() = default;

void frmMAIN::BuildControls() {
  label1_ = new QLabel(common::FromCp1252(kModToRemoveCaption), this);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setAlignment(Qt::AlignCenter);
  label1_->setWordWrap(true);
  QFont heading = label1_->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() + 2);
  label1_->setFont(heading);

  lblNortf_ = new QLabel(common::FromCp1252(kNoInfoCaption), this);
  lblNortf_->setObjectName(QStringLiteral("lblNORTF"));
  lblNortf_->setAlignment(Qt::AlignCenter);
  lblNortf_->setFrameShape(QFrame::StyledPanel);
  lblNortf_->setMargin(8);
  QFont notice = lblNortf_->font();
  notice.setItalic(true);
  lblNortf_->setFont(notice);
  lblNortf_->hide();

  // The place of the info document; an empty panel while no document view is built.
  txtRaw_ = new QFrame(this);
  txtRaw_->setObjectName(QStringLiteral("txtRAW"));
  txtRaw_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  txtRaw_->setBackgroundRole(QPalette::Base);
  txtRaw_->setAutoFillBackground(true);
  txtRaw_->setMinimumSize(kDocumentWidth, kDocumentHeight);

  cmdRemoveMod_ = new QPushButton(QStringLiteral("&Remove Mod"), this);
  cmdRemoveMod_->setObjectName(QStringLiteral("cmdRemoveMod"));
  cmdRemoveMod_->setMinimumWidth(140);
  // Stays disabled until ApplyState finds state_.RemoveEnabled set, so nothing can be removed
  // before the instructions are loaded.
  cmdRemoveMod_->setEnabled(false);
  cmdIni_ = new QPushButton(QStringLiteral("For &Modders - How To Use This Program In Your Own Mods"), this);
  cmdIni_->setObjectName(QStringLiteral("cmdINI"));
  for (QPushButton* button : {cmdRemoveMod_, cmdIni_}) {
    button->setAutoDefault(false);
    button->setMinimumSize(button->sizeHint() + QSize(24, 6));
  }
  connect(cmdRemoveMod_, &QPushButton::clicked, this, [this] { cmdRemoveMod_Click(); });
  connect(cmdIni_, &QPushButton::clicked, this, [this] { cmdINI_Click(); });

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kMargin);
  buttons->addWidget(cmdRemoveMod_);
  buttons->addStretch(1);
  buttons->addWidget(cmdIni_);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout_->setSpacing(10);
  layout_->addWidget(label1_);
  layout_->addWidget(lblNortf_);
  // The only widget with a stretch factor, so extra height goes to the document area and not to
  // the labels or buttons.
  layout_->addWidget(txtRaw_, 1);
  layout_->addLayout(buttons);
}

void frmMAIN::BuildMenu() {
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  actOpenMod_ = file->addAction(QStringLiteral("&Open mod..."), this, [this] { OpenModClick(); });
  actOpenMod_->setObjectName(QStringLiteral("actOpenMod"));
  actOpenMod_->setShortcut(QKeySequence::Open);
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  actAbout_ = help->addAction(QStringLiteral("&About Unweave"), this, [this] { AboutClick(); });
  actAbout_->setObjectName(QStringLiteral("actAbout"));
  layout_->setMenuBar(bar);
}

bool frmMAIN::Form_Load() {
  if (programFolder_.empty()) {
    // Nothing to load and nothing to warn of: the player has not chosen a mod yet.
    if (ui_->AnotherInstanceIsRunning()) return false;
    state_.Label1Caption = kNoModCaption;
    cmdIni_->setEnabled(false);
    // Must run before the notice is set: ApplyState shows or hides lblNortf_ by
    // state_.InfoDocumentMissing and would undo a notice shown earlier.
    ApplyState();
    // The notice's place says how to open one.
    lblNortf_->setText(common::FromCp1252(kNoModNotice));
    lblNortf_->show();
    // ApplyState has already fixed the height without the notice, so it is worked out again now
    // that the notice takes up room.
    UseCompactHeight();
    return true;
  }
  // Loading may ask questions through ui_. The results are kept as members because a later click
  // on the remove button works from data_, and its guard from state_.
  TLoadResult loaded = LoadUninstallData(programFolder_, *ui_);
  data_ = std::move(loaded.Data);
  state_ = std::move(loaded.Window);
  if (state_.EndAtOnce) return false;
  ApplyState();
  return true;
}

// Turns state_ into what the window shows. The alarm look is only ever switched on, which suffices
// because Form_Load applies the state once for a window and another mod gets a window of its own.
void frmMAIN::ApplyState() {
  label1_->setText(common::FromCp1252(state_.Label1Caption));
  if (state_.Label1Alarm) {
    QFont alarm = label1_->font();
    alarm.setPointSizeF(kAlarmPointSize);
    label1_->setFont(alarm);
    QPalette palette = label1_->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label1_->setPalette(palette);
  }
  label1_->show();
  cmdRemoveMod_->setEnabled(state_.RemoveEnabled);
  setWindowTitle(state_.Caption.empty() ? DesignedCaption() : common::FromCp1252(state_.Caption));
  // Has to come before the check of documentView_ below, which chooses between the full size and
  // the compact height.
  if (state_.ShowDocumentView) BuildDocumentView();
  lblNortf_->setVisible(state_.InfoDocumentMissing);
  // Without a document to show (no info document, or a broken instruction file) the empty document area is
  // left out and the window keeps its compact height.
  if (documentView_ == nullptr) {
    UseCompactHeight();
  } else {
    resize(sizeHint());
  }
}

void frmMAIN::BuildDocumentView() {
  documentView_ = CreateRichEdit(this, txtRaw_->geometry(), state_.InfoDocumentPath, {}, true);
  documentView_->setObjectName(QStringLiteral("rtbInfo"));
  documentView_->setMinimumSize(txtRaw_->minimumSize());
  documentView_->OnLinkClicked = [this](const QString& address) { ui_->OpenUrl(QUrl::fromUserInput(address)); };
  // replaceWidget hands back the old layout item, which the caller must delete. The frame itself
  // is not deleted with it: it remains a child of this window and would still be drawn, hence the
  // hide() below.
  delete layout_->replaceWidget(txtRaw_, documentView_); // the placeholder's layout item
  layout_->setStretchFactor(documentView_, 1);
  txtRaw_->hide();
}

// A hidden widget takes no room in a layout, so hiding the frame lets the minimum height shrink to
// the other controls. The layout is activated at once because the new size is read in the next
// step, and the total size also counts the menu bar.
void frmMAIN::UseCompactHeight() {
  txtRaw_->hide();
  layout_->activate();
  setFixedHeight(layout_->totalMinimumSize().height());
  // The width only grows: a window 700 wide with a minimum of 500 stays at 700, while one 400 wide
  // becomes 500.
  resize(qMax(width(), layout_->totalMinimumSize().width()), height());
}

void frmMAIN::cmdRemoveMod_Click() {
  // Checked here as well as through the disabled button, since the method is public and can be
  // called without a click.
  if (!state_.RemoveEnabled || !cmdRemoveMod_->isEnabled() || running_ || ended_) return;
  running_ = true;
  cmdRemoveMod_->setEnabled(false);
  cmdIni_->setEnabled(false);
  actOpenMod_->setEnabled(false);
  TRemovalRun run(data_, *ui_, *registry_, *steam_, programFolder_);
  const TRunOutcome outcome = run.cmdRemoveMod_Click();
  running_ = false;
  // After these two outcomes the player may try again, so the window becomes usable as before. Any
  // other outcome, including an end without a report, closes it.
  if (outcome == TRunOutcome::Declined || outcome == TRunOutcome::Refused) {
    cmdRemoveMod_->setEnabled(state_.RemoveEnabled);
    cmdIni_->setEnabled(true);
    actOpenMod_->setEnabled(true);
    return;
  }
  ended_ = true;
  close();
}

void frmMAIN::cmdINI_Click() {
  // Without a mod there is no "uninstall" folder to write the document into.
  if (running_ || programFolder_.empty()) return;
  // The qualified name picks the free function; without it the name would find this member, which
  // takes no arguments.
  unweave::cmdINI_Click(programFolder_, *ui_);
}

void frmMAIN::OpenModClick() {
  if (running_ || ended_) return;
  const std::string start = programFolder_.empty() ? std::string() : programFolder_.string();
  const std::string folder = ui_->PickFolder(start, "Open mod");
  // Calling the handler is the last step, so no member is touched afterwards if it replaces this
  // window.
  if (!folder.empty() && OnOpenMod) OnOpenMod(common::ModFolderOf(folder, kDataFolderName));
}

void frmMAIN::AboutClick() {
  ui_->StandardMessageBox("About Unweave", "Unweave " + VersionText() + "\r\n\r\n" + std::string(kAboutPurpose),
                          TMessageIcon::Information);
}

} // namespace unweave
