/*
 * Reads the uninstall instruction file into the data and window state that the remover works from.
 * LoadUninstallData runs a one-time TLoader: it reads the text, splits it into lines, applies the
 * lines in file order and then fills the gaps with defaults. Message blocks are cut from the whole
 * text rather than from the lines, so text and lines stay together as shared state for the whole
 * load. A bad value or missing marker ends the load by an exception, which Load turns into a
 * message box and a result marked as broken.
 */
#include "remover/app/UninstallData.h"

#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "remover/app/Common.h"
#include "remover/app/RemoverErrors.h"
#include "remover/app/RemoverUi.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

namespace unweave {

namespace fs = std::filesystem;

namespace {

// Entry numbers run from 0 to 99; a line with a higher number matches no key and is ignored.
constexpr int kHighestEntryNumber = 99;
constexpr int32_t kDefaultWidthPixels = 500;
constexpr int32_t kDefaultConfirmWidthPixels = 300;

// A finding that rejects the instruction file with its own "Aborting" box.
struct TValidationFailure {
  // Shown as it stands. The type does not derive from std::exception, so it needs its own catch,
  // and a throw outside the try block in Load would not be handled there.
  std::string Message;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of the text (sign, digits, fraction), 0 when there is none.
size_t NumberLength(std::string_view text) {
  // Measures without converting: "-3.5px" gives 4, ".5" gives 2 and "12." gives 3. A sign or point
  // without a digit gives 0.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  return digits == 0 ? 0 : i;
}

// Expects text that NumberLength has measured, as it ignores characters it does not know. For
// "-2.25" it takes 2, then adds 2 * 0.1 and 5 * 0.01 after the point, and applies the sign last.
double NumberValue(std::string_view number) {
  double value = 0;
  bool negative = false;
  double scale = 0;
  for (char c : number) {
    if (c == '-') negative = true;
    if (c == '.') scale = 1;
    if (!IsDigit(c)) continue;
    if (scale > 0) {
      scale /= 10;
      value += (c - '0') * scale;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  return negative ? -value : value;
}

// Rounds halves to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. nearbyint follows the
// current rounding mode, which is therefore set for the call and put back before anything can be
// thrown.
int64_t RoundHalfEven(double value, int64_t lowest, int64_t highest, std::string_view text) {
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(saved);
  // Written as a negated range test so that a NaN is refused as well. A very long row of digits
  // can reach infinity and is caught here too, before the cast, which would be undefined for it.
  if (!(rounded >= static_cast<double>(lowest) && rounded <= static_cast<double>(highest))) {
    throw TRemoverError(kErrOverflow, "The number '" + std::string(text) + "' is too large.");
  }
  return static_cast<int64_t>(rounded);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole value that is one number, or nothing.
std::optional<double> WholeNumber(std::string_view value) {
  const std::string_view trimmed = TrimBlanks(value);
  const size_t length = NumberLength(trimmed);
  // The number must fill the trimmed text: " 12 " is accepted, "12 px" is not.
  if (length == 0 || length != trimmed.size()) return std::nullopt;
  return NumberValue(trimmed);
}

// Strict reading for 16-bit settings: "abc" raises a type mismatch, "40000" an overflow, and "1.5"
// is rounded to 2.
int16_t IntegerValue(std::string_view value) {
  const std::optional<double> number = WholeNumber(value);
  if (!number) throw TRemoverError(kErrTypeMismatch, "'" + std::string(value) + "' is not a valid integer value");
  return static_cast<int16_t>(
      RoundHalfEven(*number, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), value));
}

// Good for one load: the result is moved out of the members, so Load must not be called a second
// time on the same object.
class TLoader {
public:
  TLoader(const fs::path& programFolder, TRemoverUi& ui) : programFolder_(programFolder), ui_(ui) {}

  TLoadResult Load() {
    window_.Label1Caption = kModToRemoveCaption;
    // Tested before any file is looked at. The caller gets EndAtOnce together with data that has
    // not been filled.
    if (ui_.AnotherInstanceIsRunning()) {
      window_.EndAtOnce = true;
      return Result();
    }
    window_.InfoDocumentPath = ResolveInstructionPath(programFolder_, "uninstall\\uninstall_info.rtf");
    // A missing information document does not stop the load; Finish just hides its view. A missing
    // instruction file does stop it.
    window_.InfoDocumentMissing = !FileExists(window_.InfoDocumentPath);
    data_.InstructionPath = ResolveInstructionPath(programFolder_, "uninstall\\uninstall_data.ini");
    if (!FileExists(data_.InstructionPath)) {
      ui_.StandardMessageBox("Aborting", "The uninstall_data.ini file was not found.\r\nCannot continue without it.",
                             TMessageIcon::Exclamation);
      return Broken();
    }
    try {
      text_ = ReadInstructionText(data_.InstructionPath);
      lines_ = SplitInstructionLines(text_);
      // File order matters: a repeated simple setting overwrites the earlier one, and a width line
      // belongs to the entry before it.
      for (std::string_view line : lines_) ApplyLine(line);
    } catch (const TValidationFailure& failure) {
      ui_.StandardMessageBox("Aborting", failure.Message, TMessageIcon::Information);
      return Broken();
    } catch (const std::exception& failure) {
      ShowErrorReport(ui_, failure, "Form Load");
      return Broken();
    }
    Finish();
    return Result();
  }

private:
  TLoadResult Result() { return TLoadResult{std::move(data_), std::move(window_)}; }

  // Settings read before the failure stay in the data, so callers have to look at
  // InstructionsBroken before they use them. Removal is switched off in the window as well.
  TLoadResult Broken() {
    data_.InstructionsBroken = true;
    window_.Label1Caption = kBrokenCaption;
    window_.Label1Alarm = true;
    window_.RemoveEnabled = false;
    window_.ShowDocumentView = false;
    return Result();
  }

  // Multiplies in 64 bits so that the overflow can be seen before the value is narrowed. At 15
  // twips per pixel, 500 pixels become 7500.
  int32_t Twips(int32_t pixels) const {
    const int64_t twips = static_cast<int64_t>(pixels) * ui_.TwipsPerPixelX();
    if (twips > std::numeric_limits<int32_t>::max()) {
      throw TRemoverError(kErrOverflow, "The width " + std::to_string(pixels) + " is too large.");
    }
    return static_cast<int32_t>(twips);
  }

  int32_t WidthValue(std::string_view value) const {
    const int32_t pixels = LeadingNumber(value);
    // Zero and negative widths pass through unconverted. For the default width, Finish takes such
    // a value as not set.
    return pixels > 0 ? Twips(pixels) : pixels;
  }

  void ApplyLine(std::string_view line) {
    // Cuts the key off by its length, so the value keeps the spelling it has in the file.
    auto value = [line](std::string_view key) { return line.substr(key.size()); };
    if (LineHasKey(line, "#default_format_width="))
      data_.DefaultFormatWidth = WidthValue(value("#default_format_width="));
    if (LineHasKey(line, "#window_caption=")) {
      data_.WindowCaption = value("#window_caption=");
      window_.Caption = data_.WindowCaption;
    }
    if (LineHasKey(line, "#game=")) data_.Game = IntegerValue(value("#game="));
    if (LineHasKey(line, "#game_select=")) data_.GameSelect = BooleanValue(value("#game_select="));
    if (LineHasKey(line, "#confirm_message_title=")) data_.ConfirmTitle = value("#confirm_message_title=");
    if (LineHasKey(line, "#confirm_message_format_width=")) {
      data_.ConfirmFormatWidth = WidthValue(value("#confirm_message_format_width="));
    }
    // The beep is on only for a number that rounds to 1. Text such as "true" reads as 0 and leaves
    // it off, unlike the settings read by BooleanValue.
    if (LineHasKey(line, "#confirm_message_beep="))
      data_.ConfirmBeep = LeadingNumber(value("#confirm_message_beep=")) == 1;
    if (LineHasKey(line, "#explicit_instructions_title=")) data_.ExplicitTitle = value("#explicit_instructions_title=");
    if (LineHasKey(line, "#explicit_instructions_icon=")) {
      const int32_t icon = LeadingNumber(value("#explicit_instructions_icon="));
      // A value outside 1 to 4 becomes 4, so both "0" and "7" give 4. Finish has a different
      // fallback of 1 for an icon that is still zero or less at the end.
      data_.ExplicitIcon = (icon <= 0 || icon > 4) ? 4 : icon;
    }
    if (LineHasKey(line, "#explicit_instructions_format_width=")) {
      data_.ExplicitFormatWidth = WidthValue(value("#explicit_instructions_format_width="));
    }
    if (LineHasKey(line, "#explicit_instructions_beep=")) {
      data_.ExplicitBeep = LeadingNumber(value("#explicit_instructions_beep=")) == 1;
    }
    if (LineHasKey(line, "#qrestore_2da=")) {
      data_.Restore2da = BooleanValue(value("#qrestore_2da="));
      // The inventory looks through all lines itself, so the file list may stand before or after
      // this switch.
      if (data_.Restore2da) TakeBackupInventory();
    }

    if (LineHasKey(line, "#confirm_message_begin#")) {
      const std::string text = ReadBlock("#confirm_message_begin#", "#confirm_message_end#");
      // An empty block leaves the text as it was, which lets Finish supply the default question.
      if (!text.empty()) data_.ConfirmText = text;
    }
    if (LineHasKey(line, "#explicit_instructions_begin#")) {
      data_.ExplicitText = ReadBlock("#explicit_instructions_begin#", "#explicit_instructions_end#");
      data_.ExplicitPresent = !data_.ExplicitText.empty();
    }
    // This short test spares the other lines the hundred rounds of key building below.
    if (LineHasKey(line, "#q")) ApplyNumberedLine(line);
  }

  // Finds the entry number by trying each one in turn. "#qdelete_file_7=" matches at 7, while
  // "#qdelete_file_07=" matches nothing, because the keys are built without leading zeros.
  void ApplyNumberedLine(std::string_view line) {
    for (int n = 0; n <= kHighestEntryNumber; ++n) {
      ApplyEntryKeys(line, n, "qdelete", data_.QDeleteItems);
      ApplyEntryKeys(line, n, "qrestore", data_.QRestoreItems);
    }
  }

  void ApplyEntryKeys(std::string_view line, int n, const std::string& kind, std::vector<TPromptItem>& items) {
    const std::string number = std::to_string(n);
    const std::string beginMarker = "#" + kind + "_file_begin_" + number + "#";
    const std::string endMarker = "#" + kind + "_file_end_" + number + "#";
    if (LineHasKey(line, beginMarker)) {
      const std::string message = ReadBlock(beginMarker, endMarker);
      // Refreshes the entries with this number that were read already. An entry further down reads
      // the block itself, so entry line and block may come in either order.
      for (TPromptItem& item : items) {
        if (item.Number == n) item.Message = message;
      }
    }
    const std::string entryKey = "#" + kind + "_file_" + number + "=";
    if (LineHasKey(line, entryKey)) {
      TPromptItem item;
      item.Path = line.substr(entryKey.size());
      item.Number = n;
      // The block is required: an entry without both of its markers rejects the whole file, even
      // if no message is wanted.
      item.Message = ReadBlock(beginMarker, endMarker);
      items.push_back(std::move(item));
    }
    const std::string widthKey = "#" + kind + "_file_format_width_" + number + "=";
    if (LineHasKey(line, widthKey)) {
      if (items.empty()) {
        throw TRemoverError(kErrNoEntry, widthKey + " comes before any #" + kind + "_file_<N>= line.");
      }
      // The width goes to the entry of this kind that was read last, so the line has to follow its
      // own entry line.
      items.back().Width = WidthValue(line.substr(widthKey.size()));
    }
  }

  // The text between the marker lines: from the third character after the begin marker (past its line end)
  // up to the two characters before the end marker (its line end).
  std::string ReadBlock(const std::string& beginMarker, const std::string& endMarker) const {
    // Takes the first occurrence in the whole text, wherever the current line is. If a marker
    // appears twice, the later one has no effect.
    const size_t begin = text_.find(beginMarker);
    const size_t end = text_.find(endMarker);
    if (begin == std::string::npos || end == std::string::npos) {
      throw TValidationFailure{beginMarker + " and " + endMarker + " are improperly set."};
    }
    if (end < begin + beginMarker.size()) {
      throw TRemoverError(kErrInvalidArgument, "The marker " + endMarker + " comes before " + beginMarker + ".");
    }
    // The 2 is the CR LF after the marker, which ReadInstructionText guarantees for files with
    // bare LF line ends. With the 23 characters of "#confirm_message_begin#" at position 0, the
    // text starts at 25; if "Hi" and CR LF follow, the end marker is at 29 and 29 - 2 - 25 = 2
    // characters are taken.
    const size_t start = begin + beginMarker.size() + 2;
    // Marker lines that follow each other directly enclose an empty message.
    if (end < 2 || end - 2 <= start) return {};
    return text_.substr(start, end - 2 - start);
  }

  // Compares the tables named in the instructions with those in the backup folder. It starts from
  // an empty path list, so a repeated switch line does not list a file twice.
  void TakeBackupInventory() {
    data_.BackupPaths.clear();
    bool listSeen = false;
    std::vector<std::string> expected;
    for (std::string_view line : lines_) {
      if (!LineHasKey(line, "#qrestore_2da_files=")) continue;
      listSeen = true;
      const std::string_view names = line.substr(std::string_view("#qrestore_2da_files=").size());
      // An empty list still counts as a list: nothing is expected then, and the load goes on.
      if (names.empty()) continue;
      size_t start = 0;
      for (size_t comma = names.find(','); comma != std::string_view::npos; comma = names.find(',', start)) {
        // Names are taken exactly as they stand between the commas, blanks included. Several list
        // lines add up.
        expected.emplace_back(names.substr(start, comma - start));
        start = comma + 1;
      }
      expected.emplace_back(names.substr(start));
    }
    if (!listSeen) throw TValidationFailure{"Restore 2da files is enabled but no 2da file list was found in the ini."};

    const fs::path backupFolder = common::ResolveChild(programFolder_, "backup");
    if (IsFolder(backupFolder)) {
      for (const fs::path& file : List2daFiles(backupFolder)) {
        // Every file found is offered for restoration, whether it is named or not. The names serve
        // only to find out what is missing.
        data_.BackupPaths.push_back(file);
        const std::string name = file.filename().string();
        for (auto it = expected.begin(); it != expected.end(); ++it) {
          if (common::EqualsIgnoreCase(*it, name)) {
            // Each file strikes out one name, so a name listed twice is reported missing once. The
            // loop must end here, since erasing invalidates the iterator.
            expected.erase(it);
            break;
          }
        }
      }
    }
    data_.BackupsFound = !data_.BackupPaths.empty();
    data_.MissingBackupLines.clear();
    for (const std::string& name : expected) {
      data_.MissingBackupLines += "\\cf10 2da backup not available \\cf1 " + name + "\\par\r\n";
    }
  }

  // Runs only after the lines were applied without an error, and replaces just the values that are
  // still empty or not positive.
  void Finish() {
    window_.ShowDocumentView = !window_.InfoDocumentMissing;
    if (window_.Caption.empty()) window_.Caption = "Unweave - Version: " + VersionText();
    window_.RemoveEnabled = true;
    const int32_t tpp = ui_.TwipsPerPixelX();
    if (data_.DefaultFormatWidth <= 0) data_.DefaultFormatWidth = kDefaultWidthPixels * tpp;
    if (data_.ConfirmTitle.empty()) data_.ConfirmTitle = "Confirm Remove Mod";
    if (data_.ConfirmText.empty()) {
      data_.ConfirmText = DefaultConfirmText();
      // The narrower width belongs to the default text, so it replaces a width that the file may
      // have set.
      data_.ConfirmFormatWidth = kDefaultConfirmWidthPixels * tpp;
    }
    if (data_.ExplicitIcon <= 0) data_.ExplicitIcon = 1;
    if (data_.ExplicitTitle.empty()) data_.ExplicitTitle = "VERY IMPORTANT!!!";
  }

  fs::path programFolder_;
  TRemoverUi& ui_;
  TUninstallData data_;
  TMainWindowState window_;
  // The views in lines_ point into this string, so it must not change once it has been split.
  std::string text_;
  std::vector<std::string_view> lines_;
};

} // namespace

TLoadResult LoadUninstallData(const fs::path& programFolder, TRemoverUi& ui) {
  return TLoader(programFolder, ui).Load();
}

// Gives a bare LF the CR that the block offsets count on: "a\nb\r\nc" becomes "a\r\nb\r\nc". Other
// bytes are kept.
std::string ReadInstructionText(const fs::path& path) {
  const std::string bytes = common::ReadWholeFile(path);
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text.push_back('\r');
    text.push_back(bytes[i]);
  }
  return text;
}

// Ends a line at CR and skips an LF right behind it, so a bare LF does not end a line. Empty lines
// in the middle are kept, but a final line end adds no empty line. The views need `bytes` to stay
// alive.
std::vector<std::string_view> SplitInstructionLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t cr = bytes.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, cr - start));
    start = cr + 1;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

// Only the line is lowered, so `key` must be given in lower case: "#Game=1" matches "#game=".
bool LineHasKey(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && common::ToLowerAscii(line.substr(0, key.size())) == key;
}

// Lenient reading: "300px" gives 300 and "abc" gives 0. Blanks in front are not skipped, so " 300"
// gives 0 as well. A number beyond 32 bits throws.
int32_t LeadingNumber(std::string_view value) {
  const size_t length = NumberLength(value);
  if (length == 0) return 0;
  return static_cast<int32_t>(RoundHalfEven(NumberValue(value.substr(0, length)), std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max(), value));
}

// Accepts true and false in either case, or a whole number where anything but zero is true: "-1"
// is true, "0.0" is false. Other text, such as "yes" or an empty value, throws and so rejects the
// file.
bool BooleanValue(std::string_view value) {
  const std::string_view trimmed = TrimBlanks(value);
  if (common::EqualsIgnoreCase(trimmed, "true")) return true;
  if (common::EqualsIgnoreCase(trimmed, "false")) return false;
  const std::optional<double> number = WholeNumber(trimmed);
  if (!number) throw TRemoverError(kErrTypeMismatch, "'" + std::string(value) + "' is not a valid boolean value");
  return *number != 0;
}

// A rich-text fragment like the texts from the file, used by Finish when no confirm text was
// given.
std::string DefaultConfirmText() {
  return "\\cf1 This will remove some mod that\\par \r\n"
         "\\cf10\\ul the author did not bother to name.\\ulnone\\cf1\\par \r\n"
         "\\par \r\n"
         "I \\i hope\\i0  that \\b you\\b0  at least know what it is.\\par \r\n"
         "\\par \r\n"
         "Do you wish to continue?";
}

} // namespace unweave
