/*
 * Collects the parts of a binary 2DA table and writes them in order: signature, column labels, row
 * count, row labels, cell offsets, two pass-through bytes and the cell texts. Build makes the
 * offsets and the texts in the same loop.
 */
#include "tests/support/TwoDABuilder.h"

#include "common/ByteWriter.h"

#include <map>
#include <stdexcept>

namespace testsupport {

TwoDABuilder& TwoDABuilder::Signature(std::string_view eightBytes) {
  signature_ = std::string(eightBytes);
  return *this;
}

TwoDABuilder& TwoDABuilder::Columns(std::vector<std::string> labels) {
  columns_ = std::move(labels);
  return *this;
}

TwoDABuilder& TwoDABuilder::Row(std::string label, std::vector<std::string> cells) {
  rowLabels_.push_back(std::move(label));
  rows_.push_back(std::move(cells));
  return *this;
}

TwoDABuilder& TwoDABuilder::PassThrough(uint8_t first, uint8_t second) {
  passThrough_[0] = first;
  passThrough_[1] = second;
  return *this;
}

TwoDABuilder& TwoDABuilder::Unshared() {
  shared_ = false;
  return *this;
}

TwoDABuilder& TwoDABuilder::RawColumnBlock(std::string bytes) {
  rawColumnBlock_ = std::move(bytes);
  return *this;
}

TwoDABuilder& TwoDABuilder::RowCountField(int32_t count) {
  rowCountField_ = count;
  return *this;
}

std::string TwoDABuilder::Build() const {
  common::ByteWriter w;
  w.Bytes(signature_);
  w.U8('\n');
  // Replaces the labels together with their closing zero. The number of cells per row still comes
  // from Columns.
  if (rawColumnBlock_) {
    w.Bytes(*rawColumnBlock_);
  } else {
    for (const std::string& label : columns_) {
      w.Bytes(label);
      w.U8('\t');
    }
    w.U8(0);
  }
  w.I32(rowCountField_.value_or(static_cast<int32_t>(rows_.size())));
  for (const std::string& label : rowLabels_) {
    w.Bytes(label);
    w.U8('\t');
  }
  // Without cells the file ends after the row labels.
  if (rows_.empty() || columns_.empty()) return w.Take();

  std::string data;
  std::map<std::string, uint16_t> stored;
  for (const auto& row : rows_) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      // A missing cell and "****" are both stored as empty text.
      std::string text = c < row.size() && row[c] != "****" ? row[c] : std::string();
      const auto found = stored.find(text);
      // Cells "1", "", "1" get offsets 0, 2, 0 when shared and 0, 2, 3 when not.
      if (shared_ && found != stored.end()) {
        w.U16(found->second);
        continue;
      }
      // Only the start of a text must fit in 16 bits.
      if (data.size() > 0xFFFF) throw std::length_error("TwoDABuilder: cell data beyond 16-bit offsets");
      const auto offset = static_cast<uint16_t>(data.size());
      stored.emplace(text, offset);
      w.U16(offset);
      data += text;
      data.push_back('\0');
    }
  }
  w.U8(passThrough_[0]);
  w.U8(passThrough_[1]);
  w.Bytes(data);
  return w.Take();
}

} // namespace testsupport
