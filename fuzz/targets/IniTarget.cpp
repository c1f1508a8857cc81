#include "common/IniFile.h"
#include "common/Text.h"
#include "fuzz/targets/FuzzSupport.h"

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "ini";

void ReadSection(const common::IniFile& ini, const std::string& section) {
  Check(ini.SectionExists(section), kTarget, "listed section [" + section + "] does not exist");
  size_t listBytes = 1;
  for (const std::string& key : ini.Keys(section)) {
    listBytes += key.size() + 1;
    // A listed key is found whatever the default, and so is its name in other letter case.
    const std::string value = ini.ReadString(section, key, "\x01one");
    Check(value == ini.ReadString(section, key, "\x01two"), kTarget, "listed key " + key + " is not found");
    Check(value == ini.ReadString(common::ToUpperAscii(section), common::ToLowerAscii(key)), kTarget,
          "key " + key + " is found only in its own letter case");
    Check(value.size() <= common::IniFile::kMaxValueLength, kTarget, "value of " + key + " is over the cap");
    // An integer reads the same whatever the default; a boolean is an integer's test against 0.
    const int32_t number = ini.ReadInteger(section, key, 0);
    if (number == ini.ReadInteger(section, key, 1)) {
      Check(ini.ReadBool(section, key, false) == (number != 0) && ini.ReadBool(section, key, true) == (number != 0),
            kTarget, "boolean of " + key + " disagrees with its integer");
    } else {
      Check(!ini.ReadBool(section, key, false) && ini.ReadBool(section, key, true), kTarget,
            "boolean of " + key + " is not its default although it is no integer");
    }
  }
  Check(listBytes <= common::IniFile::kMaxKeyListBytes, kTarget, "key list of [" + section + "] is over the cap");
}

} // namespace

int FuzzIni(const uint8_t* data, size_t size) {
  const common::IniFile ini = common::IniFile::Parse(AsBytes(data, size));
  for (const std::string& section : ini.SectionNames()) ReadSection(ini, section);
  return 0;
}

} // namespace fuzz
