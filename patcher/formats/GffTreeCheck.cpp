#include "patcher/formats/GffInternal.h"

#include <string>
#include <vector>

namespace kestrun {

using namespace gff;

namespace {

// The walk behind SetFieldValue and the dump visits every field once per path that reaches it.
// Structs shared by several parents multiply the paths, so a small damaged file could describe a
// tree too large to walk; such files are refused when loading. A tree without shared structs
// never reaches these limits unless it is pathologically deep.
constexpr uint64_t kMinWalkVisitLimit = uint64_t{1} << 22;
constexpr uint64_t kMinPathBytesLimit = uint64_t{1} << 27;
constexpr uint64_t kPathBytesPerField = 64;

uint32_t DecimalDigits(uint64_t n) {
  uint32_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

} // namespace

// A Struct field or list that leads back to a struct containing it would make the tree infinite
// and the search endless, so such a file is refused. The same pass measures how many fields and
// path bytes the walk would produce, which bounds files whose structs are shared many times.
// Indices out of range are left for the walk to report, exactly where it meets them.
void TGFFFileHandler::CheckTreeIsSearchable() const {
  struct Measure {
    uint64_t visits = 0;    // fields met by the walk, containers included
    uint64_t values = 0;    // value fields met (each yields a path)
    uint64_t pathBytes = 0; // sum of those paths' lengths below this struct
  };
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(structs_.size(), kUnseen);
  std::vector<Measure> measures(structs_.size());

  auto fieldsOf = [this](const TGFF_Struct& s, auto&& each) {
    if (s.FieldCount == 1) {
      each(s.DataOrDataOffset);
    } else if (s.FieldCount > 1 && s.DataOrDataOffset < fieldIndices_.size()) {
      for (uint32_t f : fieldIndices_[s.DataOrDataOffset].Indices) each(f);
    }
  };
  auto childrenOf = [&](uint32_t structIndex) {
    std::vector<uint32_t> children;
    fieldsOf(structs_[structIndex], [&](uint32_t f) {
      if (f >= fields_.size()) return;
      const TGFF_Field& field = fields_[f];
      if (field.FieldType == gftStruct && field.DataOrDataOffset < structs_.size()) {
        children.push_back(field.DataOrDataOffset);
      } else if (field.FieldType == gftList && field.DataOrDataOffset < lists_.size()) {
        for (uint32_t e : lists_[field.DataOrDataOffset].StructIndices) {
          if (e < structs_.size()) children.push_back(e);
        }
      }
    });
    return children;
  };
  auto measure = [&](uint32_t structIndex) {
    Measure m;
    auto addChild = [&m](const Measure& child, uint64_t prefixBytes) {
      m.visits = SatAdd(m.visits, child.visits);
      m.values = SatAdd(m.values, child.values);
      m.pathBytes = SatAdd(m.pathBytes, SatAdd(child.pathBytes, SatMul(child.values, prefixBytes)));
    };
    fieldsOf(structs_[structIndex], [&](uint32_t f) {
      m.visits = SatAdd(m.visits, 1);
      if (f >= fields_.size()) return;
      const TGFF_Field& field = fields_[f];
      const uint64_t label = GetLabel(field.LabelIndex).size();
      if (field.FieldType == gftStruct) {
        if (field.DataOrDataOffset < structs_.size()) addChild(measures[field.DataOrDataOffset], label + 1);
      } else if (field.FieldType == gftList) {
        if (field.DataOrDataOffset >= lists_.size()) return;
        const TFieldIndex& elements = lists_[field.DataOrDataOffset].StructIndices;
        for (size_t n = 0; n < elements.size(); ++n) {
          if (elements[n] < structs_.size()) addChild(measures[elements[n]], label + 1 + DecimalDigits(n) + 1);
        }
      } else {
        m.values = SatAdd(m.values, 1);
        m.pathBytes = SatAdd(m.pathBytes, label);
      }
    });
    measures[structIndex] = m;
  };

  struct Frame {
    uint32_t structIndex;
    std::vector<uint32_t> children;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{0, childrenOf(0)});
  state[0] = kOpen;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      measure(top.structIndex);
      state[top.structIndex] = kDone;
      stack.pop_back();
      continue;
    }
    const uint32_t child = top.children[top.next++];
    if (state[child] == kOpen) {
      Raise(kErrStructCycle, "Invalid GFF file, struct " + std::to_string(child) + " contains itself!");
    }
    if (state[child] == kUnseen) {
      state[child] = kOpen;
      stack.push_back(Frame{child, childrenOf(child)});
    }
  }

  const Measure& root = measures[0];
  const uint64_t visitLimit = std::max<uint64_t>(kMinWalkVisitLimit, fields_.size());
  const uint64_t pathLimit = std::max<uint64_t>(kMinPathBytesLimit, kPathBytesPerField * fields_.size());
  if (root.visits > visitLimit || root.pathBytes > pathLimit) {
    Raise(kErrTooLarge, "Invalid GFF file, its structs are shared or nested so often that its tree is too large!");
  }
}

} // namespace kestrun
