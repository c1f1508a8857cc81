#pragma once

#include "patcher/app/InstallOption.h"

#include <QDialog>

#include <optional>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QListWidget;

namespace kestrun {

// The choice of a mod's install option before the run: the options' names in a list, the selected one's
// description beside it, and "OK" / "Cancel". The first option is selected at first; a double-click
// chooses.
class TInstallOptionDialog : public QDialog {
public:
  static constexpr const char* kTitle = "Install options";
  static constexpr const char* kPrompt = "This mod can be installed in more than one way. Choose how:";

  TInstallOptionDialog(const std::vector<TInstallOption>& options, QWidget* parent = nullptr);

  // The index of the selected option, or nothing when none is selected.
  std::optional<size_t> Selected() const;

  QListWidget& List() const { return *list_; }
  QLabel& Description() const { return *description_; }
  QDialogButtonBox& Buttons() const { return *buttons_; }

private:
  void ShowDescription();

  std::vector<TInstallOption> options_;
  QListWidget* list_ = nullptr;
  QLabel* description_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

// Shows the dialog and waits: the index of the chosen option, or nothing when it was cancelled.
std::optional<size_t> ExecInstallOptionDialog(const std::vector<TInstallOption>& options, QWidget* parent);

} // namespace kestrun
