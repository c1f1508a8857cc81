#pragma once

// Rich-text pieces shared by the report and the rich message box: the document frame, the colour table, the
// plain-text form of a prompt and the width measurement callers make before showing a prompt. No window is
// needed; the one font measurement goes through the UI interface.

#include <cstdint>
#include <string>
#include <string_view>

namespace unweave {

class TRemoverUi;

// CR LF, the line end of every rich text the remover builds.
inline constexpr std::string_view kCrLf = "\r\n";

// The colour table that frames the report and every rich prompt (index 1 black ... 10 red ... 16 white).
extern const std::string_view kColourTable;
// "{\rtf1...{\fonttbl...Times New Roman;}}" + CR LF + colour table + CR LF + "\viewkind4\uc1\pard\cf1\f0\fs"
// without the size: the opening of the report (size 24) and of every wrapped prompt.
std::string RtfDocumentOpening(int32_t halfPoints);

// The prompt as the message box shows it: a complete document ("{\rtf1" at the start) unchanged, a fragment
// wrapped in the document frame at `lFontSize` points and closed with CR LF + "}".
std::string WrapPromptDocument(std::string_view sPrompt, int32_t lFontSize);

// Plain text of a rich text: "\\" pairs become one "\", then every control word from a "\" up to and
// including the next space is dropped (to the end when no space follows).
std::string StripRtfCodes(std::string_view richText);

// A fragment's line breaks made uniform: "\par " + CR LF stays, any other "\par " gets CR LF after it, any
// other CR LF gets "\par " before it.
std::string NormalisePromptBreaks(std::string_view fragment);

// The width in pixels a prompt needs: its widest line (most characters once codes are stripped), measured by
// `ui` in the prompt's font at its largest "\fs" size (at least `size`) plus 1 point, bold when the line holds
// "\b ", plus 50. A fragment prompt is normalised in place (NormalisePromptBreaks) so the caller shows the
// text that was measured; a complete document is left unchanged. Failing steps are skipped, never raised.
int32_t AutoDetermineWidth(std::string& prompt, int32_t size, const std::string& fontName, TRemoverUi& ui);

} // namespace unweave
