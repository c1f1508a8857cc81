/*
 * Prepares rich text for the message box and works out how wide that box must be. The frame
 * functions pass their work to the common RTF code; the rest reads prompts by plain text search,
 * without parsing them. AutoDetermineWidth ties the helpers together: it tells a complete document
 * from a fragment, finds font and size, splits the text into lines, strips the codes and has the
 * UI measure the longest line. A fragment is rewritten on the way, so the caller must show the
 * string it gets back.
 */
#include "remover/app/RichPrompt.h"

#include "common/RtfReader.h"
#include "remover/app/RemoverUi.h"

#include <algorithm>
#include <vector>

namespace unweave {

const std::string_view kColourTable = common::StandardColourTable();

namespace {

// A prompt that starts with this is taken as a complete document, any other as a fragment.
constexpr std::string_view kDocumentStart = "{\\rtf1";
constexpr std::string_view kDefaultFont = "Times New Roman";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts are views into `text`, which must outlive them. There is at least one part, even for
// empty text: "a\r\nb" gives "a" and "b", and a text ending in CR LF gives a last empty line.
std::vector<std::string_view> SplitAtCrLf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t at = text.find(kCrLf); at != std::string_view::npos; at = text.find(kCrLf, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + kCrLf.size();
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The number of every "\fs<digits>" in the line, as points; 0 when there is none.
double LargestFontSize(std::string_view line) {
  double largest = 0;
  for (size_t at = line.find("\\fs"); at != std::string_view::npos; at = line.find("\\fs", at + 1)) {
    size_t digitsEnd = at + 3;
    int64_t halfPoints = 0;
    // The limit stops reading before the number can overflow: the last digit is added to at most
    // 99999, so the result stays below one million.
    while (digitsEnd < line.size() && IsDigit(line[digitsEnd]) && halfPoints < 100000) {
      halfPoints = halfPoints * 10 + (line[digitsEnd] - '0');
      ++digitsEnd;
    }
    // RTF counts font sizes in half points, so "\fs28" gives 14. An "\fs" without digits is passed
    // over.
    if (digitsEnd > at + 3) largest = std::max(largest, static_cast<double>(halfPoints) / 2.0);
  }
  return largest;
}

// First font name of a document's font table: the text after the font entry's control words up to ";".
std::string DetermineFonts(std::string_view document) {
  // The search stays in the part before the first "\par", which "\pard" matches too, so body text
  // is not mistaken for a font table. Without a match the whole document is searched.
  const size_t tableEnd = document.find("\\par");
  const std::string_view head = document.substr(0, tableEnd);
  const size_t table = head.find("\\fonttbl");
  if (table == std::string_view::npos) return {};
  // The 8 is the length of "\fonttbl". From "{\fonttbl{\f0\fnil Arial;}}" the entry starts at
  // "{\f0", the first space ends its control words and ";" ends the name, which gives "Arial". A
  // missing piece gives an empty name.
  const size_t entry = head.find("{\\f", table + 8);
  if (entry == std::string_view::npos) return {};
  const size_t nameStart = head.find(' ', entry);
  if (nameStart == std::string_view::npos) return {};
  const size_t nameEnd = head.find(';', nameStart);
  if (nameEnd == std::string_view::npos) return {};
  return std::string(head.substr(nameStart + 1, nameEnd - nameStart - 1));
}

// Size of the first "\fs<digits> " in a document, in points; 0 when there is none.
double DocumentFontSize(std::string_view document) {
  for (size_t at = document.find("\\fs"); at != std::string_view::npos; at = document.find("\\fs", at + 1)) {
    size_t end = at + 3;
    int64_t halfPoints = 0;
    while (end < document.size() && IsDigit(document[end]) && halfPoints < 100000) {
      halfPoints = halfPoints * 10 + (document[end] - '0');
      ++end;
    }
    // The space after the digits is required: "\fs24\b" is skipped and the search goes on to the
    // next "\fs". LargestFontSize has no such condition.
    if (end > at + 3 && end < document.size() && document[end] == ' ') return static_cast<double>(halfPoints) / 2.0;
  }
  return 0;
}

// The body of a document: after "\viewkind" and its number, without the closing "}".
std::string_view DocumentBody(std::string_view document) {
  const size_t kind = document.find("\\viewkind");
  if (kind == std::string_view::npos) return document;
  size_t start = kind + 9;
  while (start < document.size() && IsDigit(document[start])) ++start;
  std::string_view body = document.substr(start);
  const size_t close = body.rfind('}');
  if (close != std::string_view::npos) body = body.substr(0, close);
  return body;
}

} // namespace

std::string RtfDocumentOpening(int32_t halfPoints) { return common::StandardFrameOpening(halfPoints); }

std::string WrapPromptDocument(std::string_view sPrompt, int32_t lFontSize) {
  return common::WrapRtfFragment(sPrompt, lFontSize);
}

// Works in two passes, first joining doubled backslashes and then dropping codes. "\b Hi\b0  you"
// becomes "Hi you": one space ends the code "\b0" and the second is text.
std::string StripRtfCodes(std::string_view richText) {
  std::string unescaped;
  unescaped.reserve(richText.size());
  for (size_t i = 0; i < richText.size(); ++i) {
    unescaped.push_back(richText[i]);
    if (richText[i] == '\\' && i + 1 < richText.size() && richText[i + 1] == '\\') ++i;
  }
  std::string plain;
  plain.reserve(unescaped.size());
  for (size_t i = 0; i < unescaped.size(); ++i) {
    if (unescaped[i] != '\\') {
      plain.push_back(unescaped[i]);
      continue;
    }
    const size_t space = unescaped.find(' ', i);
    // A code with no space behind it takes the rest of the line with it, so a closing "\par" adds
    // nothing to the measured length.
    if (space == std::string::npos) break;
    i = space;
  }
  return plain;
}

std::string NormalisePromptBreaks(std::string_view fragment) {
  constexpr std::string_view kPar = "\\par ";
  constexpr std::string_view kParCrLf = "\\par \r\n";
  std::string out;
  out.reserve(fragment.size() + fragment.size() / 8);
  for (size_t i = 0; i < fragment.size();) {
    std::string_view rest = fragment.substr(i);
    // The longest form must be tested first. Otherwise "\par " would match alone, and the CR LF
    // behind it would count as a second break. "a\par b\r\nc" becomes "a\par \r\nb\par \r\nc", and
    // a second call changes nothing more.
    if (rest.substr(0, kParCrLf.size()) == kParCrLf) {
      i += kParCrLf.size();
    } else if (rest.substr(0, kPar.size()) == kPar) {
      i += kPar.size();
    } else if (rest.substr(0, kCrLf.size()) == kCrLf) {
      i += kCrLf.size();
    } else {
      out.push_back(fragment[i++]);
      continue;
    }
    out += kParCrLf;
  }
  return out;
}

int32_t AutoDetermineWidth(std::string& prompt, int32_t size, const std::string& fontName, TRemoverUi& ui) {
  std::string font = fontName;
  double baseSize = size;
  std::string_view measured;
  if (std::string_view(prompt).substr(0, kDocumentStart.size()) == kDocumentStart) {
    const std::string documentFont = DetermineFonts(prompt);
    if (!documentFont.empty()) font = documentFont;
    const double documentSize = DocumentFontSize(prompt);
    if (documentSize > 0) baseSize = documentSize;
    measured = DocumentBody(prompt);
  } else {
    prompt = NormalisePromptBreaks(prompt);
    // The view is taken after the prompt has been rewritten; one taken earlier would point into
    // the old text.
    measured = prompt;
  }
  if (font.empty()) font = kDefaultFont;

  std::string longest;
  bool longestBold = false;
  double largestSize = 0;
  bool first = true;
  for (std::string_view line : SplitAtCrLf(measured)) {
    std::string plain = StripRtfCodes(line);
    largestSize = std::max(largestSize, LargestFontSize(line));
    // `first` lets the opening line set the bold flag even when it strips to nothing. Later lines
    // must be strictly longer, so the earliest of equal lines wins.
    if (first || plain.size() > longest.size()) {
      longest = std::move(plain);
      longestBold = line.find("\\b ") != std::string_view::npos;
      first = false;
    }
  }
  // The largest size may come from a different line than the longest one, which makes the estimate
  // wide rather than narrow. With a base size of 10 and one "\fs28" the text is measured at 14 + 1
  // = 15 points.
  const double pointSize = std::max(largestSize, baseSize) + 1.0;
  return ui.MeasureTextWidth(longest, font, pointSize, longestBold) + 50;
}

} // namespace unweave
