/*
 * Checks a saved GFF and flattens it in one depth-first pass. The constructor reads the header and
 * proves that the six blocks fill the rest of the file without gaps. Walk starts at struct 0, and
 * from there EnterStruct and Field call each other down the tree, adding to lines_. On the way
 * they mark each struct and field they reach and add up the bytes taken from the last three
 * blocks, which Walk compares with the header once the recursion has ended. The first fault
 * throws, so a partial listing is never returned.
 */
#include "tests/support/GffWalker.h"

#include "common/ByteCursor.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace testsupport {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("saved GFF: " + what); }

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    text += kDigits[u >> 4];
    text += kDigits[u & 0xF];
  }
  return text;
}

// One block of the file: where it starts, how long it is, and how many of its bytes fields used.
struct Block {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint64_t used = 0;
};

class Walker {
public:
  explicit Walker(std::string_view bytes) : file_(bytes, "saved GFF") {
    if (file_.Bytes(8).substr(4) != "V3.2") Fail("the version is not V3.2");
    for (uint32_t& value : header_) value = file_.U32();
    // The header is six pairs of offset and amount. For the first three blocks the amount is a
    // record count, scaled here to bytes; for the last three it is already in bytes.
    structs_ = {header_[0], header_[1] * 12};
    fields_ = {header_[2], header_[3] * 12};
    labels_ = {header_[4], header_[5] * 16};
    data_ = {header_[6], header_[7]};
    indices_ = {header_[8], header_[9]};
    lists_ = {header_[10], header_[11]};
    // The type and version take 8 bytes and the twelve header values 48, so the first block starts
    // at 56. With 2 structs of 12 bytes the field table must then start at 80.
    uint64_t end = 56;
    for (const Block* block : {&structs_, &fields_, &labels_, &data_, &indices_, &lists_}) {
      if (block->offset != end) Fail("a block does not follow the one before it");
      end += block->size;
    }
    if (end != bytes.size()) Fail("the file has bytes after its last block");
    structSeen_.assign(header_[1], false);
    fieldSeen_.assign(header_[3], false);
  }

  std::vector<std::string> Walk() {
    if (header_[1] == 0) Fail("there is no root struct");
    EnterStruct(0, "", true);
    for (size_t s = 0; s < structSeen_.size(); ++s) {
      if (!structSeen_[s]) Fail("struct " + std::to_string(s) + " is not in the tree");
    }
    for (size_t f = 0; f < fieldSeen_.size(); ++f) {
      if (!fieldSeen_[f]) Fail("field " + std::to_string(f) + " is not in the tree");
    }
    if (data_.used != data_.size) Fail("the field data block holds bytes no field uses");
    if (indices_.used != indices_.size) Fail("the field indices block holds bytes no struct uses");
    if (lists_.used != lists_.size) Fail("the list indices block holds bytes no list uses");
    // Moves the lines out and leaves the seen marks set, so a Walker serves for one walk only.
    return std::move(lines_);
  }

private:
  // A cursor on `size` bytes at `at` inside the block, checked against the block's end.
  common::ByteCursor In(Block& block, uint64_t at, uint64_t size, bool counts) {
    // Both numbers are 64-bit, so a 32-bit offset plus a scaled count cannot wrap round and pass
    // the check.
    if (at + size > block.size) Fail("a record lies outside its block");
    if (counts) block.used += size;
    // Nested reads move file_, so each read seeks from the start of the file. The caller gets a
    // cursor with its own position, which deeper calls do not disturb.
    file_.Seek(block.offset + at);
    return common::ByteCursor(file_.Bytes(size));
  }

  // The 12-byte table entry of struct or field `index`, which the tree reaches once only.
  common::ByteCursor Entry(Block& table, std::vector<bool>& seen, uint32_t index, const char* what) {
    if (index >= seen.size()) Fail(std::string(what) + " index " + std::to_string(index) + " is out of range");
    if (seen[index]) Fail(std::string(what) + " " + std::to_string(index) + " is reached twice");
    // Marked before the caller descends, so a struct that contains itself fails on the second
    // visit instead of recursing without end.
    seen[index] = true;
    return In(table, uint64_t{index} * 12, 12, false);
  }

  void EnterStruct(uint32_t s, const std::string& path, bool root) {
    common::ByteCursor entry = Entry(structs_, structSeen_, s, "struct");
    const uint32_t id = entry.U32();
    const uint32_t data = entry.U32();
    const uint32_t count = entry.U32();
    // Added before the fields are visited, which puts a parent ahead of its children.
    lines_.push_back(path + "\tstruct\t" + std::to_string(id));
    if (count == 0) Fail("struct " + std::to_string(s) + " has no fields");
    const std::string prefix = root ? std::string() : path + "\\";
    // A single field is named directly: `data` is its index. With more, `data` is a byte offset
    // into the indices block, so count 3 and data 8 read three indexes from bytes 8 to 19.
    if (count == 1) {
      Field(data, prefix);
      return;
    }
    common::ByteCursor indices = In(indices_, data, uint64_t{count} * 4, true);
    for (uint32_t i = 0; i < count; ++i) Field(indices.U32(), prefix);
  }

  void Field(uint32_t f, const std::string& prefix) {
    common::ByteCursor entry = Entry(fields_, fieldSeen_, f, "field");
    const uint32_t type = entry.U32();
    const uint32_t label = entry.U32();
    // Kept as raw bytes for the types whose value sits in the slot itself; for the others the same
    // four bytes are read as a struct index or a block offset.
    const std::string_view slot = entry.Bytes(4);
    const uint32_t value = common::ByteCursor(slot).U32();
    if (label >= header_[5]) Fail("field " + std::to_string(f) + " has label index " + std::to_string(label));
    // Label bytes are not counted as used, so several fields may share one label.
    const std::string path =
        prefix + std::string(common::TextUpToZero(In(labels_, uint64_t{label} * 16, 16, false).Bytes(16)));

    if (type == 14) {
      EnterStruct(value, path, false);
    } else if (type == 15) {
      // `value` is the byte offset of the element count, and that many struct indexes follow it. A
      // list of 2 at offset 0 uses 12 bytes.
      common::ByteCursor head = In(lists_, value, 4, true);
      const uint32_t count = head.U32();
      lines_.push_back(path + "\tlist\t" + std::to_string(count));
      common::ByteCursor elements = In(lists_, uint64_t{value} + 4, uint64_t{count} * 4, true);
      for (uint32_t n = 0; n < count; ++n) EnterStruct(elements.U32(), path + "\\" + std::to_string(n), false);
    } else if (type <= 5 || type == 8) {
      lines_.push_back(path + "\t" + std::to_string(type) + "\t" + Hex(slot));
    } else if (type <= 17) {
      lines_.push_back(path + "\t" + std::to_string(type) + "\t" + Hex(Record(type, value)));
    } else {
      Fail("field " + std::to_string(f) + " has type " + std::to_string(type));
    }
  }

  // A value's whole record in the field data block, its size read from the record as the type
  // lays it out.
  std::string_view Record(uint32_t type, uint32_t at) {
    // Peeks at the length prefix without counting it, since the read at the end covers the prefix
    // again and counts the whole record once.
    auto lengthAt = [&](uint64_t size) {
      common::ByteCursor length = In(data_, at, size, false);
      return size == 1 ? length.U8() : length.U32();
    };
    uint64_t size = 0;
    switch (type) {
      case 6:
      case 7:
      case 9:
        size = 8;
        break;
      case 10:
      case 13:
        // The stored length leaves out its own four bytes: a length of 5 makes a record of 9.
        size = 4 + uint64_t{lengthAt(4)};
        break;
      case 11:
        size = 1 + uint64_t{lengthAt(1)};
        break;
      case 12:
        size = 4 + uint64_t{lengthAt(4)};
        CheckLocString(In(data_, at, size, false));
        break;
      case 16:
        size = 16;
        break;
      default: // 17
        size = 12;
        break;
    }
    return In(data_, at, size, true).Bytes(size);
  }

  // The total size must be the bytes of the substrings that follow it.
  static void CheckLocString(common::ByteCursor record) {
    const uint32_t total = record.U32();
    record.U32(); // StrRef
    const uint32_t count = record.U32();
    // The total covers the StrRef and the count, 8 bytes, but not itself. One text of 5 bytes adds
    // 8 + 5, so the total must be 21 in a record of 25 bytes.
    uint64_t used = 8;
    for (uint32_t i = 0; i < count; ++i) {
      record.U32(); // language
      const uint32_t length = record.U32();
      record.Bytes(length);
      used += 8 + uint64_t{length};
    }
    if (used != total || record.Remaining() != 0) Fail("a localised string's size does not match its texts");
  }

  common::ByteCursor file_;
  std::array<uint32_t, 12> header_{};
  Block structs_, fields_, labels_, data_, indices_, lists_;
  std::vector<bool> structSeen_, fieldSeen_;
  std::vector<std::string> lines_;
};

} // namespace

std::vector<std::string> WalkSavedGff(std::string_view bytes) { return Walker(bytes).Walk(); }

} // namespace testsupport
