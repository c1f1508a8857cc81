/*
 * Compares two talk tables entry by entry and describes what differs. Both tables are parsed
 * first, then entries are paired by StrRef; one found in both yields at most one change, which
 * gathers the text and the differing fields.
 */
#include "patcher/formats/TlkChanges.h"

#include "common/ByteCursor.h"
#include "common/DisplayText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

namespace kestrun {

namespace {

// 255 gives "0x000000FF": ten characters and the closing zero, which fit the buffer.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The shortest text that reads back as the same float, the same under every locale.
std::string FloatText(float value) {
  char text[32];
  // to_chars writes no closing zero, so the string is built up to result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

} // namespace

std::vector<std::pair<std::string, std::string>> TlkEntryFields(const TTLKString& entry) {
  const TSoundResRef sound = entry.GetSoundResRef();
  // The view is bounded by the array's size, so a name that fills it without a zero byte is still
  // read correctly.
  const std::string_view soundBytes(reinterpret_cast<const char*>(sound.data()), sound.size());
  return {{"flags", Hex32(entry.GetFlags())},
          {"sound", common::DisplayText(common::TextUpToZero(soundBytes))},
          {"volume", std::to_string(entry.GetVolumeVariance())},
          {"pitch", std::to_string(entry.GetPitchVariance())},
          {"length", FloatText(entry.GetSoundLength())}};
}

std::vector<TChange> TalkTableChanges(std::string_view before, std::string_view after) {
  const std::unique_ptr<TTLKFileHandler> old = TTLKFileHandler::FromBytes(before);
  const std::unique_ptr<TTLKFileHandler> now = TTLKFileHandler::FromBytes(after);
  std::vector<TChange> changes;
  const uint32_t count = std::max(old->StringCount(), now->StringCount());
  for (uint32_t strRef = 0; strRef < count; ++strRef) {
    const std::string subject = "StrRef " + std::to_string(strRef);
    const TTLKString* was = strRef < old->StringCount() ? old->Strings().At(strRef) : nullptr;
    const TTLKString* is = strRef < now->StringCount() ? now->Strings().At(strRef) : nullptr;
    // The loop stops at the larger count, so an index past the old table lies inside the new one
    // and `is` can be read here.
    if (was == nullptr) {
      changes.push_back(ValueChange(TChangeKind::Added, subject, std::nullopt, common::DisplayText(is->GetText())));
      continue;
    }
    if (is == nullptr) {
      changes.push_back(ValueChange(TChangeKind::Removed, subject, common::DisplayText(was->GetText()), std::nullopt));
      continue;
    }
    TChange change{TChangeKind::Changed, subject, std::nullopt, std::nullopt, {}};
    if (was->GetText() != is->GetText()) {
      change.before = common::DisplayText(was->GetText());
      change.after = common::DisplayText(is->GetText());
    }
    const auto wasFields = TlkEntryFields(*was);
    const auto isFields = TlkEntryFields(*is);
    // Fields are paired by position and compared as text, so TlkEntryFields must return the same
    // fields in the same order for each entry.
    for (size_t i = 0; i < wasFields.size(); ++i) {
      if (wasFields[i].second == isFields[i].second) continue;
      change.parts.push_back(
          ValueChange(TChangeKind::Changed, wasFields[i].first, wasFields[i].second, isFields[i].second));
    }
    // `before` is set just when the texts differ, so it doubles as the flag for that. An entry
    // with a new volume alone has neither text, but one part.
    if (change.before || !change.parts.empty()) changes.push_back(std::move(change));
  }
  return changes;
}

} // namespace kestrun
