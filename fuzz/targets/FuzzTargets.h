#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A property a target checks did not hold. Like every exception that is not the reader's own error
// for bad input, it escapes the target: the fuzzer reports it as a crash, the replay test as a
// failure.
class FuzzFailure : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// The targets: each feeds one input through a reader and the code paths behind it, and returns 0.
// An input the reader refuses with its own error is fine; anything else that goes wrong raises.

// Talk table: load, save, reload; the reloaded table equals the loaded one and saves to the same
// bytes.
int FuzzTlk(const uint8_t* data, size_t size);
// 2DA: load and read every label and cell; a table the writer accepts reloads equal and saves to
// the same bytes.
int FuzzTwoDA(const uint8_t* data, size_t size);
// GFF: load, dump, look up paths, save, reload; the reloaded file dumps and saves the same.
int FuzzGff(const uint8_t* data, size_t size);
// GFF SetFieldValue on a small valid file holding every field type. The input is the path, a line
// feed, then the value. The changed file saves, reloads and dumps the same.
int FuzzGffSetField(const uint8_t* data, size_t size);
// Instruction file: parse, then read every key of every section as text, integer and boolean.
int FuzzIni(const uint8_t* data, size_t size);
// Archive: load, save, reload; the reloaded archive equals the loaded one and saves to the same
// bytes; removing a resource and putting it back reloads equal.
int FuzzErf(const uint8_t* data, size_t size);
// Sound set: load; an accepted file saves to exactly its own bytes; every slot the game reads, set
// by its name, reloads changed and leaves every other byte as it was.
int FuzzSsf(const uint8_t* data, size_t size);
// RTF: read as a document and as a message-box fragment; texts are UTF-8, links lie inside the
// text, and the document written as RTF reads back the same.
int FuzzRtf(const uint8_t* data, size_t size);

struct FuzzTarget {
  std::string_view name; // also the folder of its seeds and of its regression inputs
  int (*run)(const uint8_t* data, size_t size);
};

// Every target, in the order scripts/fuzz.sh runs them.
std::span<const FuzzTarget> FuzzTargets();
// The target of that name, or nullptr.
const FuzzTarget* FindFuzzTarget(std::string_view name);

// Inputs a target starts from, built by the test fixture builders: valid files and a few
// near-misses.
struct Seed {
  std::string name;
  std::string bytes;
};
std::vector<Seed> SeedsFor(std::string_view target);

// The GFF file FuzzGffSetField changes.
const std::string& SetFieldBaseFile();

} // namespace fuzz
