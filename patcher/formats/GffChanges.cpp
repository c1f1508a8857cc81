/*
 * Compares two GFF files by their text dumps instead of their binary layout. Each file is loaded,
 * dumped and split back into path, type and value, and the two lists are then matched by path.
 * Additions and changes come first, in the order of the new file, followed by removals in the
 * order of the old one.
 */
#include "patcher/formats/GffChanges.h"

#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"

#include <map>
#include <sstream>
#include <string>

namespace kestrun {

namespace {

// One value field of a GFF as the dump shows it.
struct TGffValue {
  std::string path; // numbered after the first when a path comes again
  std::string type;
  std::string value;
};

std::vector<TGffValue> GffValues(std::string_view bytes) {
  TGFFFileHandler gff;
  gff.LoadFromBytes(bytes);
  std::vector<TGffValue> values;
  std::map<std::string, int> seen;
  std::istringstream lines(DumpGff(gff));
  for (std::string line; std::getline(lines, line);) {
    const size_t pathEnd = line.find('\t');
    const size_t typeEnd = line.find('\t', pathEnd + 1);
    TGffValue value{line.substr(0, pathEnd), line.substr(pathEnd + 1, typeEnd - pathEnd - 1), line.substr(typeEnd + 1)};
    // Counting uses the path before its suffix is added, so a third "A" becomes "A (3)". Repeats
    // pair by position: values 1, 2 becoming just 2 give "A" changed from 1 to 2 and "A (2)"
    // removed.
    if (const int count = ++seen[value.path]; count > 1) value.path += " (" + std::to_string(count) + ")";
    values.push_back(std::move(value));
  }
  return values;
}

// The map points into `values`, which must outlive it and not grow.
std::map<std::string, const TGffValue*> ByPath(const std::vector<TGffValue>& values) {
  std::map<std::string, const TGffValue*> byPath;
  for (const TGffValue& value : values) byPath.emplace(value.path, &value);
  return byPath;
}

} // namespace

std::vector<TChange> GffChanges(std::string_view before, std::string_view after) {
  const std::vector<TGffValue> old = GffValues(before);
  const std::vector<TGffValue> now = GffValues(after);
  const auto oldByPath = ByPath(old);
  const auto nowByPath = ByPath(now);
  std::vector<TChange> changes;
  for (const TGffValue& value : now) {
    const auto was = oldByPath.find(value.path);
    if (was == oldByPath.end()) {
      changes.push_back(ValueChange(TChangeKind::Added, value.path, {}, value.value));
    } else if (was->second->type != value.type || was->second->value != value.value) {
      // When only the type differs, both texts are equal: BYTE 5 turned into WORD 5 reads 5 to 5.
      changes.push_back(ValueChange(TChangeKind::Changed, value.path, was->second->value, value.value));
    }
  }
  for (const TGffValue& value : old) {
    if (nowByPath.count(value.path) == 0) {
      changes.push_back(ValueChange(TChangeKind::Removed, value.path, value.value, {}));
    }
  }
  return changes;
}

} // namespace kestrun
