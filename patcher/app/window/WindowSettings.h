#pragma once

#include <QSettings>

#include <string>

namespace kestrun {

// What the window remembers between starts, in one file of the user's configuration folder
// ("Kestrun/Kestrun.ini" below $XDG_CONFIG_HOME, ~/.config by default).
class TWindowSettings {
public:
  TWindowSettings();

  // The script compiler the user configured, as a command line; empty when none. Read once from the
  // file earlier versions kept it in when this one has none.
  std::string ScriptCompiler() const;
  void SetScriptCompiler(const std::string& commandLine);
  // The folder File > Open mod... chose last time; empty when none.
  std::string LastModFolder() const;
  void SetLastModFolder(const std::string& folder);

private:
  std::string Text(const char* key) const;
  void SetText(const char* key, const std::string& value);

  QSettings settings_;
};

} // namespace kestrun
