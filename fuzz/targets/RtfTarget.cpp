/*
 * Reads arbitrary bytes as RTF twice, once as they are and once wrapped as a message-box fragment,
 * and checks the resulting documents. No reader error is caught here, so an exception from reading
 * counts as a failure even for malformed input.
 */
#include "common/Cp1252.h"
#include "common/LinkDetection.h"
#include "common/RtfReader.h"
#include "common/RtfWriter.h"
#include "fuzz/targets/FuzzSupport.h"

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "rtf";
constexpr int32_t kPromptPointSize = 10;

bool IsUtf8(std::string_view text) {
  char32_t ch = 0;
  for (size_t pos = 0; pos < text.size();) {
    // NextUtf8Char moves pos forward itself, which is why the loop has no step of its own.
    if (!common::NextUtf8Char(text, pos, ch)) return false;
  }
  return true;
}

void CheckDocument(const common::StyledDocument& document) {
  for (const common::Paragraph& paragraph : document.paragraphs) {
    for (const common::TextRun& run : paragraph.runs) {
      Check(!run.text.empty(), kTarget, "a run holds no text");
      Check(IsUtf8(run.text) && IsUtf8(run.style.fontName), kTarget, "a text is not UTF-8");
    }
  }
  // Links lie inside the text, in order, without overlap.
  const std::string text = document.PlainText();
  size_t end = 0;
  for (const common::LinkRange& link : common::FindLinks(text)) {
    // Links may touch but not overlap: after one with start 4 and length 15, end is 19, so the
    // next may start at 19 but not at 18.
    Check(link.start >= end && link.length > 0 && link.start + link.length <= text.size(), kTarget,
          "a link lies outside the text or overlaps another");
    end = link.start + link.length;
  }
}

} // namespace

int FuzzRtf(const uint8_t* data, size_t size) {
  const std::string_view bytes = AsBytes(data, size);
  const common::StyledDocument document = common::ReadRtf(bytes);
  CheckDocument(document);
  // Writing names the default font and keeps every text; after that, writing and reading changes
  // nothing.
  const common::StyledDocument written = common::ReadRtf(common::WriteRtf(document));
  // The first round trip compares text only, since writing may add a font name; the second
  // compares whole documents.
  Check(written.PlainText() == document.PlainText(), kTarget, "the document written as RTF reads back other text");
  Check(common::ReadRtf(common::WriteRtf(written)) == written, kTarget,
        "the document written as RTF reads back differently");
  CheckDocument(common::ReadRtf(common::WrapRtfFragment(bytes, kPromptPointSize)));
  return 0;
}

} // namespace fuzz
