#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Builds the bytes of a binary 2DA V2.b file. A cell "****" (or one a row leaves out) is stored as
// an empty text. By default each distinct text is stored once, in order of first use; Unshared()
// stores every cell's text on its own. Parts can be overridden to build broken files.
class TwoDABuilder {
public:
  TwoDABuilder& Signature(std::string_view eightBytes);
  TwoDABuilder& Columns(std::vector<std::string> labels);
  TwoDABuilder& Row(std::string label, std::vector<std::string> cells = {});
  TwoDABuilder& PassThrough(uint8_t first, uint8_t second);
  TwoDABuilder& Unshared();
  // Replaces the column labels, tabs and zero byte as written; cells still follow Columns().
  TwoDABuilder& RawColumnBlock(std::string bytes);
  TwoDABuilder& RowCountField(int32_t count);

  std::string Build() const;

private:
  std::string signature_ = "2DA V2.b";
  std::vector<std::string> columns_;
  std::vector<std::string> rowLabels_;
  std::vector<std::vector<std::string>> rows_;
  uint8_t passThrough_[2] = {0, 0};
  bool shared_ = true;
  std::optional<std::string> rawColumnBlock_;
  std::optional<int32_t> rowCountField_;
};

} // namespace testsupport
