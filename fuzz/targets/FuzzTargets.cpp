/*
 * Keeps the fixed table that ties target names to functions, handed out whole or searched by
 * exact, case-sensitive name.
 */
#include "fuzz/targets/FuzzTargets.h"

#include <array>

namespace fuzz {

namespace {

constexpr std::array kTargets = {
    FuzzTarget{"tlk", FuzzTlk}, FuzzTarget{"twoda", FuzzTwoDA},
    FuzzTarget{"gff", FuzzGff}, FuzzTarget{"gff_set", FuzzGffSetField},
    FuzzTarget{"ini", FuzzIni}, FuzzTarget{"rtf", FuzzRtf},
    FuzzTarget{"erf", FuzzErf}, FuzzTarget{"ssf", FuzzSsf},
};

} // namespace

std::span<const FuzzTarget> FuzzTargets() { return kTargets; }

const FuzzTarget* FindFuzzTarget(std::string_view name) {
  for (const FuzzTarget& target : kTargets) {
    // The table has static storage, so the pointer stays valid for the whole run.
    if (target.name == name) return &target;
  }
  return nullptr;
}

} // namespace fuzz
