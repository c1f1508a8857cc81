#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Builds the bytes of a sound set: "SSF " "V1.1", the table's offset, the bytes put between the
// header and the table, the StrRef table (by default 40 entries, none set), then any bytes after
// it. Header fields can be overridden to build broken files.
class SsfBuilder {
public:
  SsfBuilder& Type(std::string_view fourBytes);
  SsfBuilder& Version(std::string_view fourBytes);
  // The table's offset as written; by default 12 + the bytes between header and table.
  SsfBuilder& Offset(uint32_t offset);
  SsfBuilder& BetweenHeaderAndTable(std::string bytes);
  // Resizes the table; new entries are not set.
  SsfBuilder& EntryCount(size_t count);
  SsfBuilder& Set(size_t slot, uint32_t strRef);
  SsfBuilder& After(std::string bytes);

  std::string Build() const;

private:
  std::string type_ = "SSF ";
  std::string version_ = "V1.1";
  std::optional<uint32_t> offset_;
  std::string between_;
  std::vector<uint32_t> strRefs_ = std::vector<uint32_t>(40, 0xFFFFFFFFu);
  std::string after_;
};

} // namespace testsupport
