#pragma once

#include "common/RichText.h"
#include "patcher/engine/PatcherUi.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The lowest "LogLevel" that shows a line of `level`; nothing for a level that is none of the five.
std::optional<int32_t> ShownFromLogLevel(uint32_t level);

// The shown form of a line of `level` written when the run has counted `warnings` and `errors`
// (which choose a status line's prefix and colour). `text` may hold Windows-1252 bytes from game
// data or UTF-8 host paths; the line's message is UTF-8. `level` must be one of the five levels.
TLogLine MakeLogLine(std::string_view text, uint32_t level, int32_t warnings, int32_t errors);

// Text as shown to the user: UTF-8 stays as it is, any other byte string is read as Windows-1252.
std::string ToLogText(std::string_view bytes);

// The five colours of the log, in the order of the saved rich text's colour table.
inline constexpr common::Rgb kDebugColor{4, 32, 152};
inline constexpr common::Rgb kErrorColor{156, 2, 2};
inline constexpr common::Rgb kWarningColor{160, 87, 2};
inline constexpr common::Rgb kInstallColor{46, 46, 46};
inline constexpr common::Rgb kStatusColor{2, 97, 17};

// An in-memory log view: keeps the lines appended since the last Clear and, when given a view,
// passes every call on to it. The start action records what the window shows this way and saves
// it; tests read it.
class TLogRecorder : public TLogView {
public:
  explicit TLogRecorder(TLogView* forward = nullptr) : forward_(forward) {}
  void Clear() override;
  void AppendLine(const TLogLine& line) override;
  void ProcessEvents() override;

  const std::vector<TLogLine>& Lines() const noexcept { return lines_; }
  int ClearCount() const noexcept { return clearCount_; }

private:
  TLogView* forward_;
  std::vector<TLogLine> lines_;
  int clearCount_ = 0;
};

// The saved plain-text log ("installlog.txt"): each line's plain form, one per text line, UTF-8.
std::string PlainLogDocument(const std::vector<TLogLine>& lines);
// The rich-text log as a styled document: one paragraph per line, its rich form in "Courier New"
// 8 pt, in the line's colour, status lines bold.
common::StyledDocument RichLogModel(const std::vector<TLogLine>& lines);
// The saved rich-text log ("installlog.rtf"): an RTF document with the font "Courier New" 8 pt, a
// colour table of the five log colours and one paragraph per line in its colour (status lines
// bold); the bullet is the Windows-1252 byte 0x95.
std::string RichLogDocument(const std::vector<TLogLine>& lines);

} // namespace kestrun
