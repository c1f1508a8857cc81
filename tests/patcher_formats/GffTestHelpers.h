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

// The dumped values of every line whose path is `path`, in order.
inline std::vector<std::string> ValuesAt(const kestrun::TGFFFileHandler& gff, const std::string& path) {
  std::istringstream lines(kestrun::DumpGff(gff));
  std::vector<std::string> values;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (line.substr(0, tab1) == path) values.push_back(line.substr(tab2 + 1));
  }
  return values;
}

} // namespace gfftest
