/*
 * Turns RTF bytes into styled paragraphs, or reads them as plain text when they do not open like
 * RTF. The parser takes its input byte by byte from a cursor; control words change the state on
 * top of a group stack, and characters go to the font table, the colour table or the paragraph
 * being built, as that state's destination says. A formatting change just marks the style as
 * stale, and it is worked out again when the next visible character arrives. The functions at the
 * end build the standard opening and wrap prompt fragments in it.
 */
#include "common/RtfReader.h"

#include "common/ByteCursor.h"
#include "common/Cp1252.h"
#include "common/Text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

namespace common {

namespace {

// Real documents nest a few dozen groups at most; anything deeper is left out rather than allowed
// to grow the state stack without bound.
constexpr size_t kMaxGroupDepth = 256;
// Control words are at most 32 letters; longer runs of letters are read to their end and ignored.
constexpr size_t kMaxWordLength = 32;
// RTF sizes count half-points, so 24 is the 12 points that TextStyle starts with.
constexpr int32_t kDefaultHalfPoints = 24;
// 3276 half-points are 1638 points, the largest size that the RTF writer accepts too.
constexpr int32_t kMaxHalfPoints = 3276;
// 31680 twips are 22 inches (22 * 1440); an indent is clamped to this in both directions.
constexpr int32_t kMaxIndentTwips = 31680;
constexpr int32_t kMaxUnicodeSkip = 16;
constexpr char32_t kReplacementChar = 0xFFFD;

enum class Destination : uint8_t { Text, Skip, FontTable, ColourTable };

// Everything a group saves and restores.
struct GroupState {
  // The destination is part of the saved state, so closing a table or a skipped group returns to
  // the outer group's destination by itself.
  Destination destination = Destination::Text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool hidden = false;
  int32_t colour = -1; // index into the colour table; -1 automatic
  int32_t font = -1;   // font number; -1 the default font
  int32_t halfPoints = kDefaultHalfPoints;
  Alignment alignment = Alignment::Left;
  int32_t leftIndent = 0;
  int32_t unicodeSkip = 1;
};

// Destinations whose content is never shown text.
bool IsSkippedDestination(std::string_view word) {
  // clang-format off
  static const std::unordered_set<std::string_view> kSkipped = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "author", "background", "bkmkend",
    "bkmkstart", "blipuid", "buptim", "category", "colorschememapping", "comment", "company", "creatim", "datafield",
    "datastore", "do", "doccomm", "docvar", "falt", "filetbl", "fldinst", "fldtype", "footer", "footerf", "footerl",
    "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf", "headerl",
    "headerr", "hlinkbase", "info", "keywords", "latentstyles", "listoverridetable", "listtable", "manager",
    "mmathPr", "nonshppict", "objdata", "object", "operator", "panose", "passwordhash", "pgdsctbl", "pict", "pn",
    "printim", "private", "protusertbl", "revtbl", "revtim", "rsidtbl", "shp", "shpinst", "shppict", "stylesheet",
    "subject", "tc", "template", "themedata", "title", "txe", "userprops", "wgrffmtfilter", "writereservation", "xe",
    "xmlnstbl",
  };
  // clang-format on
  return kSkipped.contains(word);
}

// Control words that stand for one character.
std::optional<char32_t> SymbolOf(std::string_view word) {
  // A table cell ends in a tab, which keeps the cells of a row apart; "\row" then ends the
  // paragraph.
  static const std::map<std::string_view, char32_t> kSymbols = {
      {"bullet", 0x2022},    {"emdash", 0x2014}, {"endash", 0x2013}, {"emspace", 0x2003},
      {"enspace", 0x2002},   {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C},
      {"rdblquote", 0x201D}, {"tab", U'\t'},     {"line", U'\n'},    {"cell", U'\t'}};
  const auto it = kSymbols.find(word);
  if (it == kSymbols.end()) return std::nullopt;
  return it->second;
}

bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses one document and is then used up, since Parse moves the result out. Groups live on an
// explicit stack instead of in recursive calls.
class RtfParser {
public:
  // This base state is never popped, so Top() has an element even before the first brace.
  explicit RtfParser(std::string_view bytes) : cursor_(bytes, "RTF document") { stack_.emplace_back(); }

  StyledDocument Parse() {
    while (!done_) {
      const int c = Next();
      if (c < 0) break;
      switch (c) {
        case '{':
          OpenGroup();
          break;
        case '}':
          CloseGroup();
          break;
        case '\\':
          ReadControl();
          break;
        case '\r':
        case '\n':
          break;
        default:
          // A raw tab is kept as a tab; other raw control characters carry nothing.
          if (c >= 0x20 || c == '\t') Emit(DecodeByte(static_cast<unsigned char>(c)));
          break;
      }
    }
    // CloseGroup leaves the outermost group on the stack, so its alignment and indent still apply
    // to the paragraph flushed here.
    FlushLastParagraph();
    return std::move(document_);
  }

private:
  // The one place that looks at input bytes: -1 past the end.
  int PeekAt(size_t ahead) const {
    if (!cursor_.Fits(cursor_.Position(), ahead + 1)) return -1;
    return static_cast<unsigned char>(cursor_.Data()[cursor_.Position() + ahead]);
  }
  int Peek() const { return PeekAt(0); }
  int Next() {
    const int c = Peek();
    if (c >= 0) cursor_.Skip(1);
    return c;
  }

  GroupState& Top() { return stack_.back(); }
  bool Skipping() const { return overflow_ > 0 || stack_.back().destination == Destination::Skip; }

  void OpenGroup() {
    pendingSkip_ = 0;
    // The base state and 256 groups fit on the stack. Group 257 just raises the counter and its
    // closing brace lowers it again, so the kept states stay matched with their braces.
    if (overflow_ > 0 || stack_.size() > kMaxGroupDepth) {
      ++overflow_;
      return;
    }
    // The copy lets the group inherit formatting and destination; popping it brings the outer
    // values back.
    stack_.push_back(stack_.back());
    styleDirty_ = true;
  }

  void CloseGroup() {
    pendingSkip_ = 0;
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    // Stores a font name that had no closing ";". After a ";" the name is empty and this does
    // nothing.
    if (Top().destination == Destination::FontTable) CommitFontName();
    if (stack_.size() <= 2) {
      // The outermost group ends the document; text after it is not part of it.
      done_ = true;
      return;
    }
    stack_.pop_back();
    styleDirty_ = true;
  }

  void ReadControl() {
    const int c = Next();
    if (c < 0) return;
    if (!IsAsciiLetter(c)) {
      ReadControlSymbol(c);
      return;
    }
    std::string word(1, static_cast<char>(c));
    while (IsAsciiLetter(Peek())) {
      const int letter = Next();
      // The word may grow to 33 letters, one past the limit, which is enough for the length check
      // below to tell that it is too long.
      if (word.size() <= kMaxWordLength) word.push_back(static_cast<char>(letter));
    }
    bool hasParam = false;
    int64_t param = 0;
    // A minus belongs to the parameter only when a digit follows; otherwise it is left in the
    // input as text.
    const bool negative = Peek() == '-' && IsAsciiDigit(PeekAt(1));
    if (negative) Next();
    while (IsAsciiDigit(Peek())) {
      hasParam = true;
      // Saturates, so absurd parameters cannot overflow.
      param = std::min<int64_t>(param * 10 + (Next() - '0'), int64_t{1} << 40);
    }
    if (negative) param = -param;
    // One space is the word's delimiter and is swallowed; a second one is text.
    if (Peek() == ' ') Next();
    // An overlong word is dropped only here, after its parameter and delimiter have been read, so
    // that these do not show up as text.
    if (word.size() > kMaxWordLength) return;
    const auto value = static_cast<int32_t>(std::clamp<int64_t>(param, INT32_MIN, INT32_MAX));
    HandleWord(word, hasParam, value);
  }

  void ReadControlSymbol(int c) {
    // Handled before the fallback check below because Emit makes that check itself; doing both
    // would count one "\'hh" as two tokens.
    if (c == '\'') {
      const int high = HexValue(Peek());
      if (high < 0) return;
      Next();
      const int low = HexValue(Peek());
      // The bad character has only been peeked at, so it is read again as ordinary input: "\'4g"
      // loses the "4" and shows "g".
      if (low < 0) return;
      Next();
      // Two hex digits make one byte: "\'e9" is 14 * 16 + 9 = 233.
      Emit(DecodeByte(static_cast<unsigned char>(high * 16 + low)));
      return;
    }
    if (ConsumeFallback()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Emit(static_cast<char32_t>(c));
        break;
      case ' ':
        // Hand-written documents put "\ " where a space was meant after a control word; showing
        // nothing would run two words together.
        Emit(U' ');
        break;
      case '~':
        // U+00A0 is the no-break space; U+2011 below is the non-breaking hyphen.
        Emit(0x00A0);
        break;
      case '_':
        Emit(0x2011);
        break;
      case '*':
        // Leaves out the whole group, whichever word follows the "\*". Beyond the depth limit
        // Top() is an outer group that is still kept, and marking that one would lose its text.
        if (overflow_ == 0) Top().destination = Destination::Skip;
        break;
      case '\r':
      case '\n':
        // A backslash before a line end works like "\par". With CR LF the CR ends the paragraph
        // and Parse passes over the LF, so just one paragraph ends.
        if (!Skipping() && Top().destination == Destination::Text) EndParagraph();
        break;
      default:
        // "\-" (optional hyphen) and the rest show nothing.
        break;
    }
  }

  // True when the token is one of the characters that stand in for the last "\uN".
  bool ConsumeFallback() {
    if (pendingSkip_ <= 0) return false;
    --pendingSkip_;
    return true;
  }

  void HandleWord(std::string_view word, bool hasParam, int32_t param) {
    // Comes before the skip checks because binary data inside a skipped group or a fallback has to
    // be stepped over as well.
    if (word == "bin") {
      // Binary data is raw bytes that may hold braces and backslashes: step over it whole.
      if (hasParam && param > 0) cursor_.BytesUpTo(static_cast<size_t>(param));
      return;
    }
    // A whole control word counts as one fallback token, whatever its length.
    if (ConsumeFallback() || Skipping()) return;
    // Set even for words that change no formatting. That does no harm: AppendText compares the new
    // style with the last run's and carries on with that run when they are equal.
    styleDirty_ = true;
    GroupState& state = Top();
    if (word == "fonttbl") {
      state.destination = Destination::FontTable;
      return;
    }
    if (word == "colortbl") {
      state.destination = Destination::ColourTable;
      ResetColourEntry();
      return;
    }
    if (IsSkippedDestination(word)) {
      state.destination = Destination::Skip;
      return;
    }
    if (word == "deff" && hasParam) {
      // Just the number is kept, because "\deff" may stand before the font table, as it does in
      // StandardFrameOpening; CurrentStyle looks the name up.
      defaultFont_ = param;
      return;
    }
    if (word == "uc" && hasParam) {
      state.unicodeSkip = std::clamp(param, 0, kMaxUnicodeSkip);
      return;
    }
    if (word == "u" && hasParam) {
      EmitUnicodeUnit(param);
      pendingSkip_ = state.unicodeSkip;
      return;
    }
    switch (state.destination) {
      case Destination::FontTable:
        // Inside the font table "\fN" gives the number under which the coming name is stored; it
        // selects no font.
        if (word == "f" && hasParam) tableFont_ = param;
        return;
      case Destination::ColourTable:
        HandleColourWord(word, param);
        return;
      case Destination::Skip:
        return;
      case Destination::Text:
        break;
    }
    if (const auto symbol = SymbolOf(word)) {
      Emit(*symbol);
      return;
    }
    HandleFormatWord(state, word, hasParam, param);
  }

  void HandleFormatWord(GroupState& state, std::string_view word, bool hasParam, int32_t param) {
    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool on = !hasParam || param != 0;
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
      EndParagraph();
    } else if (word == "pard") {
      // "\pard" resets paragraph properties alone, and "\plain" below character properties alone,
      // so bold text stays bold across a "\pard".
      state.alignment = Alignment::Left;
      state.leftIndent = 0;
    } else if (word == "plain") {
      state.bold = state.italic = state.underline = state.hidden = false;
      state.colour = -1;
      state.font = -1;
      state.halfPoints = kDefaultHalfPoints;
    } else if (word == "b") {
      state.bold = on;
    } else if (word == "i") {
      state.italic = on;
    } else if (word == "v") {
      state.hidden = on;
    } else if (word == "ulnone") {
      // This branch has to stand before the "ul" prefix test, which "ulnone" would match too.
      state.underline = false;
    } else if (word.starts_with("ul") && word != "ulc") {
      // \ul and its dotted, double, wave... kinds; "\ulc" only colours the line.
      state.underline = on;
    } else if (word == "cf") {
      state.colour = hasParam ? param : 0;
    } else if (word == "fs") {
      // "\fs20" gives 10 points; a missing, zero or negative size falls back to 24 half-points.
      state.halfPoints = hasParam && param > 0 ? std::min(param, kMaxHalfPoints) : kDefaultHalfPoints;
    } else if (word == "f" && hasParam) {
      state.font = param;
    } else if (word == "ql") {
      state.alignment = Alignment::Left;
    } else if (word == "qc") {
      state.alignment = Alignment::Centre;
    } else if (word == "qr") {
      state.alignment = Alignment::Right;
    } else if (word == "qj" || word == "qd") {
      state.alignment = Alignment::Justify;
    } else if (word == "li") {
      state.leftIndent = std::clamp(param, -kMaxIndentTwips, kMaxIndentTwips);
    }
  }

  void HandleColourWord(std::string_view word, int32_t param) {
    const auto component = static_cast<uint8_t>(std::clamp(param, 0, 255));
    if (word == "red") {
      colourEntry_.red = component;
    } else if (word == "green") {
      colourEntry_.green = component;
    } else if (word == "blue") {
      colourEntry_.blue = component;
    } else {
      // An unknown word must not reach the line below, or an entry without components would count
      // as black instead of automatic.
      return;
    }
    colourEntryHasValue_ = true;
  }

  void ResetColourEntry() {
    colourEntry_ = Rgb{};
    colourEntryHasValue_ = false;
  }

  void CommitFontName() {
    const std::string_view name = Trim(fontName_);
    // An empty name stores nothing, so the call made when a group closes cannot wipe out a name
    // that its ";" has just stored.
    if (!name.empty()) fonts_[tableFont_] = std::string(name);
    fontName_.clear();
  }

  // Only code page 1252 is known: "\ansicpg" and the fonts' character sets are not consulted, and
  // text in any other code page reads as 1252.
  static char32_t DecodeByte(unsigned char byte) { return Cp1252CharOf(byte); }

  // Joins UTF-16 surrogate pairs given as two "\uN"; a lone half becomes U+FFFD.
  void EmitUnicodeUnit(int32_t param) {
    // Both signed and unsigned 16-bit spellings are accepted; a value outside them cannot be a
    // UTF-16 unit.
    if (param < -32768 || param > 65535) {
      Emit(kReplacementChar);
      return;
    }
    // Undoes the signed form: -10179 + 65536 = 55357, which is 0xD83D.
    const auto unit = static_cast<char32_t>(param < 0 ? param + 65536 : param);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (highSurrogate_) {
        // Cleared before Emit, because AppendText adds a U+FFFD of its own for a half that is
        // still waiting and the lost half would show twice.
        highSurrogate_.reset();
        Emit(kReplacementChar);
      }
      highSurrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (!highSurrogate_) {
        Emit(kReplacementChar);
        return;
      }
      const char32_t high = *highSurrogate_;
      // Cleared first for the same reason: AppendText would otherwise put a U+FFFD before the
      // joined character.
      highSurrogate_.reset();
      // 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      Emit(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      return;
    }
    Emit(unit);
  }

  // A character of the input's text, routed to the current destination. Control characters that
  // escapes spell out ("\'0d", "\u13") show nothing; tab and line break come from their words.
  void Emit(char32_t ch) {
    // The fallback count comes before the control character test, so an escape that shows nothing
    // still uses up its place in the fallback.
    if (ConsumeFallback() || Skipping()) return;
    if (ch < 0x20 && ch != U'\t' && ch != U'\n') return;
    switch (Top().destination) {
      case Destination::Text:
        if (!Top().hidden) AppendText(ch);
        return;
      case Destination::FontTable:
        if (ch == ';') {
          CommitFontName();
        } else if (ch >= 0x20) {
          AppendUtf8(fontName_, ch);
        }
        return;
      case Destination::ColourTable:
        if (ch == ';') {
          // An entry without components keeps its slot as the automatic colour, so later numbers
          // stay right: in "{\colortbl ;\red255\green0\blue0;}" colour 0 is automatic and colour 1
          // is red.
          colours_.push_back(colourEntryHasValue_ ? std::optional<Rgb>(colourEntry_) : std::nullopt);
          ResetColourEntry();
          styleDirty_ = true;
        }
        return;
      case Destination::Skip:
        return;
    }
  }

  void AppendText(char32_t ch) {
    if (highSurrogate_) {
      // The first half of a pair that never got its second.
      highSurrogate_.reset();
      // The waiting half is already cleared, so this recursion goes just one level deep.
      AppendText(kReplacementChar);
    }
    if (styleDirty_) {
      style_ = CurrentStyle();
      styleDirty_ = false;
      runOpen_ = false;
    }
    std::vector<TextRun>& runs = paragraph_.runs;
    if (!runOpen_) {
      // A style that changed and changed back goes on in the old run: "a\b\b0 b" gives the single
      // run "ab".
      if (runs.empty() || !(runs.back().style == style_)) runs.push_back(TextRun{{}, style_});
      runOpen_ = true;
    }
    AppendUtf8(runs.back().text, ch);
  }

  TextStyle CurrentStyle() const {
    const GroupState& state = stack_.back();
    TextStyle style;
    style.bold = state.bold;
    style.italic = state.italic;
    style.underline = state.underline;
    // A colour number outside the table leaves the colour unset, which means automatic.
    if (state.colour >= 0 && static_cast<size_t>(state.colour) < colours_.size()) style.colour = colours_[state.colour];
    style.pointSize = state.halfPoints / 2.0;
    // The name is looked up when text arrives, so a font has to be in the table before the text
    // that uses it; an unknown number leaves the name empty.
    const auto font = fonts_.find(state.font >= 0 ? state.font : defaultFont_);
    if (font != fonts_.end()) style.fontName = font->second;
    return style;
  }

  void EndParagraph() {
    // Alignment and indent are read when the paragraph ends, so a "\qc" in the middle of it
    // centres the whole paragraph.
    paragraph_.alignment = Top().alignment;
    paragraph_.leftIndentTwips = Top().leftIndent;
    // A paragraph without runs is kept too, so two "\par" in a row leave a blank line.
    document_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = Paragraph{};
    // The new paragraph has no runs, and AppendText would append to a missing one if the old run
    // still counted as open.
    runOpen_ = false;
  }

  // Text after the last "\par" is a paragraph of its own; nothing after it is not.
  void FlushLastParagraph() {
    if (!paragraph_.runs.empty()) EndParagraph();
  }

  ByteCursor cursor_;
  std::vector<GroupState> stack_;
  // Open groups beyond the depth limit; while it is above 0 nothing is shown and no state is
  // pushed or popped.
  size_t overflow_ = 0;
  bool done_ = false;
  int32_t pendingSkip_ = 0;
  std::optional<char32_t> highSurrogate_;
  int32_t defaultFont_ = 0;

  std::map<int32_t, std::string> fonts_;
  int32_t tableFont_ = 0;
  std::string fontName_;
  std::vector<std::optional<Rgb>> colours_;
  Rgb colourEntry_;
  bool colourEntryHasValue_ = false;

  StyledDocument document_;
  Paragraph paragraph_;
  TextStyle style_;
  // True when style_ may no longer match the top state; AppendText then builds it anew.
  bool styleDirty_ = true;
  // True while the last run of paragraph_ has style_ and can take more text.
  bool runOpen_ = false;
};

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t ch = 0;
    if (!NextUtf8Char(text, pos, ch)) return false;
  }
  return true;
}

// A text marked as UTF-8 may still hold malformed bytes; each becomes U+FFFD, so the document's
// texts are always UTF-8.
std::string RepairedUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t start = pos;
    char32_t ch = 0;
    if (NextUtf8Char(bytes, pos, ch)) {
      text.append(bytes.substr(start, pos - start));
    } else {
      // `pos` is not moved on here after a malformed byte, so the loop counts on NextUtf8Char to
      // do it.
      AppendUtf8(text, kReplacementChar);
    }
  }
  return text;
}

StyledDocument ReadPlainText(std::string_view bytes) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  const bool hasMark = StartsWith(bytes, kUtf8Mark);
  if (hasMark) bytes.remove_prefix(kUtf8Mark.size());
  // Without a mark one malformed byte makes the whole text code page 1252: the bytes 63 61 66 E9
  // read as "café", but with a mark before them as "caf" and U+FFFD.
  std::string text = hasMark ? RepairedUtf8(bytes) : IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
  // As in RTF text, control characters other than tab and line ends show nothing.
  std::erase_if(text, [](char c) { return c >= 0 && c < 0x20 && c != '\t' && c != '\r' && c != '\n'; });

  StyledDocument document;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    document.AddParagraph().AddRun(std::string_view(text).substr(start, end - start), TextStyle{});
    start = end;
    // CR LF, a lone CR and a lone LF each end one line: "a\r\n\nb" gives "a", an empty paragraph
    // and "b". A line end at the very end adds no paragraph.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return document;
}

} // namespace

StyledDocument ReadRtf(std::string_view bytes) {
  std::string_view start = bytes;
  if (StartsWith(start, "\xEF\xBB\xBF")) start.remove_prefix(3);
  start = Trim(start);
  // Plain text gets the untouched bytes, because the mark decides how they are decoded and blanks
  // at the start are part of the text.
  if (!StartsWith(start, "{\\rtf")) return ReadPlainText(bytes);
  return RtfParser(start).Parse();
}

std::string_view StandardColourTable() {
  return "{\\colortbl ;\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\green128\\blue0;"
         "\\red128\\green128\\blue0;\\red0\\green0\\blue128;\\red128\\green0\\blue128;\\red0\\green128\\blue128;"
         "\\red128\\green128\\blue128;\\red192\\green192\\blue192;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
         "\\red255\\green255\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue255;\\red0\\green255\\blue255;"
         "\\red255\\green255\\blue255;}";
}

std::string StandardFrameOpening(int32_t halfPoints) {
  std::string opening =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\r\n";
  opening += StandardColourTable();
  // The space at the end closes "\fsN"; without it a fragment that begins with a digit would
  // change the size.
  opening += "\r\n\\viewkind4\\uc1\\pard\\cf1\\f0\\fs" + std::to_string(halfPoints) + " ";
  return opening;
}

std::string WrapRtfFragment(std::string_view prompt, int32_t pointSize) {
  if (StartsWith(prompt, "{\\rtf1")) return std::string(prompt);
  std::string document = StandardFrameOpening(static_cast<int32_t>(int64_t{pointSize} * 2));
  // Goes in unescaped so that control words in the fragment work; literal braces and backslashes
  // must already be escaped.
  document += prompt;
  document += "\r\n}";
  return document;
}

} // namespace common
