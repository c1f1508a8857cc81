/*
 * Keeps two texts in a user-scope INI file through QSettings: the getters read through Text, the
 * setters write through SetText. The script compiler alone has a fallback, an older store that is
 * read here but not written.
 */
#include "patcher/app/window/WindowSettings.h"

namespace kestrun {

namespace {

constexpr const char* kScriptCompilerKey = "ScriptCompiler";
constexpr const char* kLastModFolderKey = "LastModFolder";

} // namespace

TWindowSettings::TWindowSettings()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrun"), QStringLiteral("Kestrun")) {}

std::string TWindowSettings::ScriptCompiler() const {
  // Presence of the key decides, not its value: a compiler saved as empty text counts as set, so
  // the earlier store is no longer asked.
  if (settings_.contains(QString::fromUtf8(kScriptCompilerKey))) return Text(kScriptCompilerKey);
  // Earlier versions kept the compiler in the platform's own store; what the user set there stays.
  const QSettings earlier(QStringLiteral("Kestrun"), QStringLiteral("Kestrun"));
  return earlier.value(QString::fromUtf8(kScriptCompilerKey)).toString().toStdString();
}

void TWindowSettings::SetScriptCompiler(const std::string& commandLine) { SetText(kScriptCompilerKey, commandLine); }

std::string TWindowSettings::LastModFolder() const { return Text(kLastModFolderKey); }

void TWindowSettings::SetLastModFolder(const std::string& folder) { SetText(kLastModFolderKey, folder); }

std::string TWindowSettings::Text(const char* key) const {
  return settings_.value(QString::fromUtf8(key)).toString().toStdString();
}

void TWindowSettings::SetText(const char* key, const std::string& value) {
  settings_.setValue(QString::fromUtf8(key), QString::fromStdString(value));
  // Writes the change out now instead of leaving it to Qt's own later moment.
  settings_.sync();
}

} // namespace kestrun
