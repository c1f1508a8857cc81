/*
 * Translates between file extensions and the numeric resource types of archive keys, in both
 * directions, out of one constant table that each lookup scans from the front. A lookup without a
 * match gives an empty optional, while the text form falls back to the number and so has a result
 * for any type.
 */
#include "patcher/formats/ResourceTypes.h"

#include "common/Text.h"

#include <array>

namespace kestrun {

namespace {

struct TResourceType {
  // Views a string literal, so the view that ExtensionOfResourceType hands out stays valid for the
  // whole run.
  std::string_view extension;
  uint16_t type;
};

// The types real mods place in archives; a new type is one more line here.
constexpr std::array kResourceTypes = {
    TResourceType{"tga", 3},    TResourceType{"wav", 4},    TResourceType{"mdl", 2002}, TResourceType{"nss", 2009},
    TResourceType{"ncs", 2010}, TResourceType{"are", 2012}, TResourceType{"ifo", 2014}, TResourceType{"wok", 2016},
    TResourceType{"2da", 2017}, TResourceType{"tlk", 2018}, TResourceType{"txi", 2022}, TResourceType{"git", 2023},
    TResourceType{"uti", 2025}, TResourceType{"utc", 2027}, TResourceType{"dlg", 2029}, TResourceType{"utt", 2032},
    TResourceType{"uts", 2035}, TResourceType{"fac", 2038}, TResourceType{"ute", 2040}, TResourceType{"utd", 2042},
    TResourceType{"utp", 2044}, TResourceType{"utm", 2051}, TResourceType{"jrl", 2056}, TResourceType{"utw", 2058},
    TResourceType{"ssf", 2060}, TResourceType{"lyt", 3000}, TResourceType{"vis", 3001}, TResourceType{"pth", 3003},
    TResourceType{"lip", 3004}, TResourceType{"tpc", 3007}, TResourceType{"mdx", 3008},
};

} // namespace

std::optional<uint16_t> ResourceTypeOfExtension(std::string_view extension) {
  for (const TResourceType& known : kResourceTypes) {
    // "UTC" matches "utc" and gives 2027, but ".utc" with its dot matches nothing.
    if (common::EqualsIgnoreCase(known.extension, extension)) return known.type;
  }
  return std::nullopt;
}

std::optional<std::string_view> ExtensionOfResourceType(uint16_t type) {
  for (const TResourceType& known : kResourceTypes) {
    if (known.type == type) return known.extension;
  }
  return std::nullopt;
}

std::string ResourceTypeText(uint16_t type) {
  const std::optional<std::string_view> extension = ExtensionOfResourceType(type);
  // The number text does not read back: ResourceTypeOfExtension("9999") finds no entry.
  return extension ? std::string(*extension) : std::to_string(type);
}

} // namespace kestrun
