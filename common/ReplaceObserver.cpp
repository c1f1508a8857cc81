#include "common/ReplaceObserver.h"

#include <atomic>

namespace common {

namespace {

std::atomic<ReplaceObserver*> installed{nullptr};

} // namespace

ReplaceObserver* CurrentReplaceObserver() noexcept { return installed.load(); }

ScopedReplaceObserver::ScopedReplaceObserver(ReplaceObserver& observer) : previous_(installed.exchange(&observer)) {}

ScopedReplaceObserver::~ScopedReplaceObserver() { installed.store(previous_); }

} // namespace common
