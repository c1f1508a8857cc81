#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Reads the bytes of a saved GFF V3.2 file on its own, sharing no code with the handler, and
// describes its tree one line per item, depth-first in file order:
//   "<path>\tstruct\t<struct id>"         every struct (the root's path is empty),
//   "<path>\tlist\t<element count>"       every List field,
//   "<path>\t<type number>\t<hex bytes>"  every other field: its 4-byte slot for the types held
//                                         there, else its whole record in the field data block.
// Paths are built as instruction files write them (labels joined by "\", list elements by number).
// Raises std::runtime_error naming the fault when the bytes are not one tree laid out as a writer
// lays it out: a table, record or value outside its block or the file, a label index out of range,
// a struct without fields, a struct or field reached twice or never, a data block with bytes no
// field uses, or bytes after the last block.
std::vector<std::string> WalkSavedGff(std::string_view bytes);

} // namespace testsupport
