/*
 * Parses INI text into sections of key/value entries and answers lookups that ignore ASCII letter
 * case. Parse builds everything in one pass: the first section of a name takes keys, while a later
 * one of the same name is kept without keys. Reads go from Find to the section, then through its
 * hash table of entry positions to the entry. Numbers and booleans are converted from the stored
 * text at each read, falling back to the caller's default.
 */
#include "common/IniFile.h"

#include "common/FileHelpers.h"
#include "common/Text.h"

#include <limits>
#include <optional>
#include <utility>

namespace common {

namespace {

std::string_view StripOneQuotePair(std::string_view value) {
  // The length test keeps a lone quote character as it is; with two pairs, only the outer one
  // goes.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r') {
      lines.push_back(bytes.substr(start, i - start));
      // A CR LF pair ends one line, not two; a lone CR also ends a line.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Last line without a line break; text that ends in a break adds no empty line here.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// A hash of the key that ignores ASCII letter case, so that keys are found without making a lower-case copy.
uint64_t KeyHash(std::string_view key) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(ToLowerAscii(c))) * 0x100000001B3ull;
  // Folds the high half into the low half, so both affect the low bits.
  return hash ^ (hash >> 32);
}

} // namespace

std::optional<size_t> IniFile::Section::FirstOf(std::string_view key) const {
  // The hash only narrows the search; the comparison of the stored key decides, with the same case
  // rule as KeyHash.
  const uint32_t* found =
      firstEntry.Find(KeyHash(key), [&](uint32_t place) { return EqualsIgnoreCase(entries[place].key, key); });
  if (found == nullptr) return std::nullopt;
  return *found;
}

IniFile IniFile::Load(const std::filesystem::path& path) {
  try {
    // A caller can't tell a failed load from an empty file.
    return Parse(ReadWholeFile(path));
  } catch (const std::exception&) {
    return IniFile(); // a missing instruction file yields every default
  }
}

IniFile IniFile::Parse(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  IniFile ini;
  Section* current = nullptr;
  // The name of the repeated section being read, until its first key line is noted as ignored.
  std::optional<std::string> repeat;
  for (std::string_view raw : SplitLines(bytes)) {
    std::string_view line = Trim(raw);
    // A semicolon starts a comment only at the front of a line; after a value it stays part of the
    // value.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // For "[abc]" close is 4, so 3 characters are taken; without a "]" the rest of the line is
      // the name.
      std::string name(Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      // The size is read before the push below, so it is the index the new section will get.
      const bool first = ini.firstSection_.try_emplace(ToLowerAscii(name), ini.sections_.size()).second;
      ini.sections_.push_back(Section{name, {}, OpenHashTable<uint32_t>()});
      // Set again after every push, because growing the vector may move the sections.
      current = first ? &ini.sections_.back() : nullptr;
      repeat = first ? std::nullopt : std::optional<std::string>(name);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (current == nullptr) {
      // The exchange clears the name, so a repeated section is noted once however many keys it
      // has; keys before any section header are dropped without a note.
      if (repeat) ini.ignoredSections_.push_back(*std::exchange(repeat, std::nullopt));
      continue;
    }
    std::string_view key = Trim(line.substr(0, eq));
    // Only the first "=" splits the line, so a value may contain more of them. Quotes go before
    // the length cut and don't count towards it.
    std::string_view value = StripOneQuotePair(Trim(line.substr(eq + 1)));
    if (value.size() > kMaxValueLength) value = value.substr(0, kMaxValueLength);
    const auto place = static_cast<uint32_t>(current->entries.size());
    // Repeated keys are kept as entries of their own, which WrittenEntries relies on.
    current->entries.push_back(Entry{std::string(key), std::string(value)});
    const std::vector<Entry>& entries = current->entries;
    current->firstEntry.Add(
        KeyHash(key), [&](uint32_t known) { return EqualsIgnoreCase(entries[known].key, key); }, place);
  }
  return ini;
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
  const auto found = firstSection_.find(ToLowerAscii(section));
  return found != firstSection_.end() ? &sections_[found->second] : nullptr;
}

bool IniFile::SectionExists(std::string_view section) const {
  const Section* s = Find(section);
  // A section with a header but no keys counts as absent, even when a later repeat of it has keys.
  return s != nullptr && !s->entries.empty();
}

std::vector<std::string> IniFile::SectionNames() const {
  // Only the first section of a name takes keys, so the sections with keys have distinct names.
  std::vector<std::string> names;
  for (const Section& s : sections_) {
    if (!s.entries.empty()) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const Section* s = Find(section);
  if (s == nullptr) return keys;
  // Each key costs its length plus one terminator: "ab" and "c" make 1 + 3 + 2 = 6. The first key
  // that doesn't fit ends the list, even if a shorter one follows.
  size_t used = 1; // the list's final terminating zero
  for (const Entry& e : s->entries) {
    if (used + e.key.size() + 1 > kMaxKeyListBytes) break;
    used += e.key.size() + 1;
    keys.push_back(e.key);
  }
  return keys;
}

std::vector<IniFile::KeyValue> IniFile::ListEntries(std::string_view section, bool firstValues) const {
  std::vector<KeyValue> entries;
  const Section* s = Find(section);
  if (s == nullptr) return entries;
  size_t used = 1;
  for (const Entry& e : s->entries) {
    if (used + e.key.size() + 1 > kMaxKeyListBytes) break;
    used += e.key.size() + 1;
    // For "a=1" then "a=2", firstValues gives 1 twice, otherwise 1 and 2.
    entries.push_back(KeyValue{e.key, firstValues ? s->entries[*s->FirstOf(e.key)].value : e.value});
  }
  return entries;
}

std::vector<IniFile::KeyValue> IniFile::Entries(std::string_view section) const { return ListEntries(section, true); }

std::vector<IniFile::KeyValue> IniFile::WrittenEntries(std::string_view section) const {
  return ListEntries(section, false);
}

const IniFile::Entry* IniFile::FindEntry(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (s == nullptr) return nullptr;
  const std::optional<size_t> place = s->FirstOf(key);
  return place ? &s->entries[*place] : nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  const Entry* e = FindEntry(section, key);
  return e != nullptr ? e->value : std::string(defaultValue);
}

// Leaves `value` untouched when it returns false. The whole text must be digits: "12a", "+5" and
// "-0x10" all fail.
bool IniFile::TryReadInteger(std::string_view section, std::string_view key, int32_t& value) const {
  const Entry* e = FindEntry(section, key);
  if (e == nullptr) return false;
  std::string_view text = e->value;
  bool negative = false;
  int base = 10;
  if (StartsWithIgnoreCase(text, "0x")) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Catches a bare "0x" or "-" as well as an empty value.
  if (text.empty()) return false;
  int64_t magnitude = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0) return false;
    magnitude = magnitude * base + d;
    // Checked at every digit, so the 64-bit magnitude can't overflow however long the text is.
    if (magnitude > int64_t{0xFFFFFFFF}) return false;
  }
  if (base == 16) {
    // Hexadecimal covers all 32 bits and wraps to negative: "0xFFFFFFFF" gives -1, while decimal
    // "4294967295" fails the range check below.
    value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    return true;
  }
  // Negated in 64 bits so that "-2147483648" is accepted.
  const int64_t value64 = negative ? -magnitude : magnitude;
  if (value64 < std::numeric_limits<int32_t>::min() || value64 > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(value64);
  return true;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
  int32_t value = 0;
  return TryReadInteger(section, key, value) ? value : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  int32_t value = 0;
  // Any nonzero number is true; words such as "true" aren't numbers and give the default.
  return TryReadInteger(section, key, value) ? value != 0 : defaultValue;
}

} // namespace common
