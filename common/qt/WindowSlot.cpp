/*
 * Swaps windows by showing the next one, which must not be null, before hiding the old.
 */
#include "common/qt/WindowSlot.h"

namespace common {

TWindowSlot::~TWindowSlot() = default;

void TWindowSlot::Replace(std::unique_ptr<QWidget> next) {
  next->show();
  if (current_) {
    current_->hide();
    current_.release()->deleteLater();
  }
  current_ = std::move(next);
}

} // namespace common
