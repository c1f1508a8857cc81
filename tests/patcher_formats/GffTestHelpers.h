#pragma once

#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/GffBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace gfftest {

// Runs `action` and returns the EGFFError it raised; fails the test when it raised none.
inline kestrun::EGFFError GffErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const kestrun::EGFFError& e) {
    return e;
  }
  ADD_FAILURE() << "no EGFFError raised";
  return kestrun::EGFFError("none", -1);
}

inline std::string DumpOf(const kestrun::TGFFFileHandler& gff) {
  std::ostringstream out;
  kestrun::DumpGff(gff, out);
  return out.str();
}

// The dumped values of every line whose path is `path`, in order.
inline std::vector<std::string> ValuesAt(const kestrun::TGFFFileHandler& gff, const std::string& path) {
  std::istringstream lines(DumpOf(gff));
  std::vector<std::string> values;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (line.substr(0, tab1) == path) values.push_back(line.substr(tab2 + 1));
  }
  return values;
}

// A file holding every field type, a nested struct and a list whose elements hold structs.
inline void FillEveryType(testsupport::GffBuilder& b, int voidSize = 4096) {
  std::string voidBytes;
  for (int i = 0; i < voidSize; ++i) voidBytes.push_back(static_cast<char>(i % 256));
  testsupport::GffStruct& root = b.Root();
  root.Byte("Byte", 200)
      .Char("Char", 'q')
      .Word("Word", 65000)
      .Short("Short", -1234)
      .Dword("Dword", 4000000000u)
      .Int("Int", -70000)
      .Dword64("Dword64", 0x0102030405060708ull)
      .Int64("Int64", -5)
      .Float("Float", 1.25f)
      .Double("Double", -2.5e300)
      .ExoString("ExoString", "Caf\xE9 au lait")
      .ResRef("ResRef", "nw_it_sword")
      .LocString("LocName", 1234, {{0, "Hello"}, {3, "Bonjour"}})
      .Void("Void", voidBytes)
      .Orientation("Orient", {0.0f, 0.5f, -0.25f, 1.0f})
      .Position("Pos", {1.0f, 2.0f, 3.5f});
  testsupport::GffStruct& outer = root.Struct("Outer", 7);
  outer.Int("Inner", 3).ExoString("Text", "inside");
  testsupport::GffList& items = root.List("Items");
  items.Add(1).ExoString("Name", "first").Struct("Deep", 9).Word("W", 1);
  items.Add(2).ExoString("Name", "second").LocString("Loc", 0xFFFFFFFF);
  root.List("Empty");
}

} // namespace gfftest
