#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun {

// The resource type numbers archives use, and the file extensions that stand for them. The one
// table of them: archive readers, writers and the lists that insert files all look types up here.

// The type number of a file extension given without its dot ("utc", "UTC"), or nothing when the
// extension is not a known resource type.
std::optional<uint16_t> ResourceTypeOfExtension(std::string_view extension);
// The extension (lower case, without a dot) of a type number, or nothing when the number is unknown.
std::optional<std::string_view> ExtensionOfResourceType(uint16_t type);
// The extension of a type number, or the number in decimal when it is unknown ("utc", "9999").
std::string ResourceTypeText(uint16_t type);

} // namespace kestrun
