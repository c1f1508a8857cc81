/*
 * Keeps the process's one observer slot as an atomic pointer; a scope swaps its own observer in
 * and later writes the previous one back, so nested scopes must end in reverse order.
 */
#include "common/ReplaceObserver.h"

#include "common/FileHelpers.h"

#include <atomic>

namespace common {

namespace {

std::atomic<ReplaceObserver*> installed{nullptr};

} // namespace

void ReplaceObserver::AfterReplace(const std::filesystem::path& target) { SyncFolder(target.parent_path()); }

ReplaceObserver* CurrentReplaceObserver() noexcept { return installed.load(); }

ScopedReplaceObserver::ScopedReplaceObserver(ReplaceObserver& observer) : previous_(installed.exchange(&observer)) {}

ScopedReplaceObserver::~ScopedReplaceObserver() { installed.store(previous_); }

} // namespace common
