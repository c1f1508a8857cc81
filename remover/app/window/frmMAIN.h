#pragma once

// The remover's main window: the mod's info document, the remove button and the button that writes the usage
// document for mod authors. The instruction file is loaded once (Form_Load); the window then shows the ready
// state, the broken state (removal disabled) or, without an info document, a compact window with a notice.

#include "remover/app/UninstallData.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace common {
class TRegistryReader;
class TSteamLibraries;
} // namespace common

namespace unweave {

// The folder inside a mod folder that holds the instruction file and the info document.
inline constexpr const char* kDataFolderName = "uninstall";

class TQtRemoverUi;
class TRichEditView;

struct TMainWindowOptions {
  std::filesystem::path ProgramFolder;            // empty: no mod yet; the window says how to open one
  TQtRemoverUi* Ui = nullptr;                     // the dialogs; null: the window's own, with the program's lock file
  common::TRegistryReader* Registry = nullptr;    // null: the registry of the Wine prefix in use
  const common::TSteamLibraries* Steam = nullptr; // null: the Steam libraries of this user
};

class frmMAIN : public QWidget {
public:
  explicit frmMAIN(TMainWindowOptions options, QWidget* parent = nullptr);
  ~frmMAIN() override;

  // Loads the instruction file (questions and notices go through the UI) and shows its state in the window.
  // Returns false when another instance runs: the program then ends at once without showing anything.
  bool Form_Load();

  // The remove button (and Alt+R): runs the removal unless it is disabled or already running. The window
  // closes (the program ends) after any run that got past the confirmation.
  void cmdRemoveMod_Click();
  // The modders button (and Alt+M): writes and opens the usage document; usable in every state with a mod.
  void cmdINI_Click();
  // File > Open mod...: asks for a mod folder and hands it to OnOpenMod, which shows that mod in a new window;
  // nothing happens when the question is cancelled or a removal runs.
  void OpenModClick();
  // Help > About Unweave: the program's name, version and purpose.
  void AboutClick();

  // Called with the mod folder chosen by Open mod... (set by the program).
  std::function<void(const std::filesystem::path& programFolder)> OnOpenMod;

  QLabel* Label1() const { return label1_; }
  QLabel* lblNORTF() const { return lblNortf_; }
  QPushButton* cmdRemoveMod() const { return cmdRemoveMod_; }
  QPushButton* cmdINI() const { return cmdIni_; }
  QAction* actOpenMod() const { return actOpenMod_; }
  QAction* actAbout() const { return actAbout_; }
  // The info document's view, or nullptr when none was built.
  TRichEditView* DocumentView() const { return documentView_; }
  const TMainWindowState& State() const { return state_; }
  const TUninstallData& Data() const { return data_; }
  // True once a removal has ended the program.
  bool Ended() const { return ended_; }

private:
  void BuildControls();
  void BuildMenu();
  void ApplyState();
  void BuildDocumentView();
  void UseCompactHeight();

  std::filesystem::path programFolder_;
  std::unique_ptr<TQtRemoverUi> ownUi_;
  TQtRemoverUi* ui_ = nullptr;
  std::unique_ptr<common::TRegistryReader> ownRegistry_;
  common::TRegistryReader* registry_ = nullptr;
  std::unique_ptr<common::TSteamLibraries> ownSteam_;
  const common::TSteamLibraries* steam_ = nullptr;

  TUninstallData data_;
  TMainWindowState state_;
  bool running_ = false;
  bool ended_ = false;

  QVBoxLayout* layout_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* lblNortf_ = nullptr;
  QFrame* txtRaw_ = nullptr;
  TRichEditView* documentView_ = nullptr;
  QPushButton* cmdRemoveMod_ = nullptr;
  QPushButton* cmdIni_ = nullptr;
  QAction* actOpenMod_ = nullptr;
  QAction* actAbout_ = nullptr;
};

} // namespace unweave
