// The libFuzzer entry of one target; KESTRUN_FUZZ_TARGET names it (see CMakeLists.txt).
#include "fuzz/targets/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::FuzzTarget* const target = [] {
    const fuzz::FuzzTarget* found = fuzz::FindFuzzTarget(KESTRUN_FUZZ_TARGET);
    if (found == nullptr) {
      std::fprintf(stderr, "no fuzz target named %s\n", KESTRUN_FUZZ_TARGET);
      std::abort();
    }
    return found;
  }();
  return target->run(data, size);
}
