#pragma once

#include <QWidget>

#include <memory>

namespace common {

// The one main window a program shows at a time ("Open mod..." shows another mod in a new window).
class TWindowSlot {
public:
  TWindowSlot() = default;
  TWindowSlot(const TWindowSlot&) = delete;
  TWindowSlot& operator=(const TWindowSlot&) = delete;
  ~TWindowSlot();

  // Shows `next` and hides the window it replaces, which is deleted once control is back in the event
  // loop: a window may ask for its own replacement from one of its handlers.
  void Replace(std::unique_ptr<QWidget> next);
  QWidget* Current() const { return current_.get(); }

private:
  std::unique_ptr<QWidget> current_;
};

} // namespace common
