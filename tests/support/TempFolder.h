#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
  TempFolder();
  // A fresh folder inside `base` instead of the system's temporary folder.
  explicit TempFolder(const std::filesystem::path& base);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder's path as text, with a trailing separator.
  std::string Text() const;
  // Writes `bytes` to Path()/relative, creating the parent folders.
  std::filesystem::path Write(const std::string& relative, std::string_view bytes) const;
  std::filesystem::path MakeFolder(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

private:
  std::filesystem::path path_;
};

// A test fixture that gives each test its own TempFolder as `tmp`.
class TempFolderTest : public ::testing::Test {
protected:
  TempFolder tmp;
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

} // namespace testsupport
