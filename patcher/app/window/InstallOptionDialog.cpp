/*
 * Builds a modal picker over a private copy of the options and reports the choice as an index into
 * the caller's vector. List rows mirror that vector, and each row change runs ShowDescription,
 * which goes through Selected to refresh both the description and the OK button.
 * ExecInstallOptionDialog reads Selected only after the dialog was accepted.
 */
#include "patcher/app/window/InstallOptionDialog.h"

#include "patcher/app/window/QtDialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrun {

TInstallOptionDialog::TInstallOptionDialog(const std::vector<TInstallOption>& options, QWidget* parent)
    : QDialog(parent), options_(options) {
  setObjectName(QStringLiteral("InstallOptionDialog"));
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* prompt = new QLabel(QString::fromUtf8(kPrompt), this);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("lstOptions"));
  // Rows go in unsorted, so row n is options_[n]; sorting the list would make Selected return the
  // wrong index.
  for (const TInstallOption& option : options_) list_->addItem(qtdialogs::ShownText(option.Name));
  list_->setMinimumWidth(180);

  description_ = new QLabel(this);
  description_->setObjectName(QStringLiteral("lblDescription"));
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  description_->setFrameShape(QFrame::StyledPanel);
  description_->setMargin(6);
  description_->setMinimumWidth(240);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected once description_ and buttons_ exist, since ShowDescription uses both.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowDescription(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* choice = new QHBoxLayout;
  choice->addWidget(list_, 2);
  choice->addWidget(description_, 3);
  auto* column = new QVBoxLayout(this);
  column->addWidget(prompt);
  column->addLayout(choice, 1);
  column->addWidget(buttons_);

  if (!options_.empty()) list_->setCurrentRow(0);
  // With no options no row change fires, so this call is what disables OK.
  ShowDescription();
  resize(520, 300);
}

std::optional<size_t> TInstallOptionDialog::Selected() const {
  const int row = list_->currentRow();
  // Qt gives -1 for no current row; with three options, rows 0 to 2 pass.
  if (row < 0 || static_cast<size_t>(row) >= options_.size()) return std::nullopt;
  return static_cast<size_t>(row);
}

void TInstallOptionDialog::ShowDescription() {
  const std::optional<size_t> selected = Selected();
  description_->setText(selected ? qtdialogs::ShownText(options_[*selected].Description) : QString());
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(selected.has_value());
}

std::optional<size_t> ExecInstallOptionDialog(const std::vector<TInstallOption>& options, QWidget* parent) {
  TInstallOptionDialog dialog(options, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Selected();
}

} // namespace kestrun
