#pragma once

#include "common/OpenHashTable.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace common {

// An instruction file read the way the game tools' INI files have always been read:
// - section and key names match without regard to ASCII letter case;
// - a section's keys are listed in file order (a repeated key is listed again) and the value of a
//   key is that of its first occurrence;
// - values lose surrounding blanks and one pair of enclosing double quotes, and hold at most 2047
//   characters; a section's list of key names holds at most 16384 bytes (each name and its
//   terminating zero), names past that are not listed;
// - a repeated section adds nothing: the first section of a name is the one read;
// - lines beginning with ";" are comments, and so are lines outside any section and lines without
//   "=" ;
// - a section exists only when it has at least one key.
// The file is bytes: no character conversion is made. A leading UTF-8 byte-order mark is skipped.
class IniFile {
public:
  static constexpr size_t kMaxValueLength = 2047;
  static constexpr size_t kMaxKeyListBytes = 16384;

  // A key as Keys() lists it, with the value ReadString gives for it.
  struct KeyValue {
    std::string key;
    std::string value;
    bool operator==(const KeyValue&) const = default;
  };

  IniFile() = default;
  // Reads the file; a file that is missing or cannot be read gives an empty instruction file, in
  // which every read yields its default.
  static IniFile Load(const std::filesystem::path& path);
  static IniFile Parse(std::string_view bytes);

  bool SectionExists(std::string_view section) const;
  // Names of the sections that exist, in file order, spelled as in the file; each name once.
  std::vector<std::string> SectionNames() const;
  // Names of the repeated sections whose key lines are not read (a repeat without keys loses
  // nothing), spelled as the repeat is, in file order: what an author meant to add there is lost.
  const std::vector<std::string>& IgnoredSections() const noexcept { return ignoredSections_; }
  // Key names of the section in file order (repeats included), within the key-list cap.
  std::vector<std::string> Keys(std::string_view section) const;
  // Keys() with each key's value (that of its first occurrence), read in one pass over the section:
  // the same result as ReadString for every listed key, without a search per key.
  std::vector<KeyValue> Entries(std::string_view section) const;
  // Each key line of the section as written, in file order and within the key-list cap: a repeated
  // key with its own value, which no read gives (reads give the first occurrence's).
  std::vector<KeyValue> WrittenEntries(std::string_view section) const;
  // The value of the key's first occurrence, or `defaultValue` when the key is missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
  // Decimal (with an optional "-") or hexadecimal after "0x"; any other text, or a number outside
  // 32 bits, gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // An integer: 0 is false, any other number true; a text that is not a number gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    // The place in `entries` of each key's first occurrence, found by the key without regard to case:
    // one table for the section instead of an allocation per key.
    OpenHashTable<uint32_t> firstEntry;
    // The place in `entries` of the first occurrence of `key`; nothing when the section has no such key.
    std::optional<size_t> FirstOf(std::string_view key) const;
  };
  const Section* Find(std::string_view section) const;
  const Entry* FindEntry(std::string_view section, std::string_view key) const;
  // The section's key lines within the key-list cap, each with its first occurrence's value or its own.
  std::vector<KeyValue> ListEntries(std::string_view section, bool firstValues) const;
  bool TryReadInteger(std::string_view section, std::string_view key, int32_t& value) const;

  std::vector<Section> sections_;
  // The place in sections_ of the first section of each name, by the name in lower case: a large
  // instruction file is read key by key without a scan of its sections or keys per key.
  std::unordered_map<std::string, size_t> firstSection_;
  std::vector<std::string> ignoredSections_;
};

} // namespace common
