#pragma once

#include "patcher/engine/PatcherUi.h"

#include <QMessageBox>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

namespace kestrun::qtdialogs {

// The window's modal boxes. Texts are UTF-8 (any other byte string is read as Windows-1252) and
// shown with their line breaks; every box is centred on the screen.
enum class TBoxKind {
  Warning,     // "Warning", warning icon, "OK"
  Information, // "Information", information icon, "OK"
  Confirm,     // "Confirm", question icon, "&Yes" and "&No"; No is pressed by Esc
  Failure,     // "Kestrun", error icon, "OK": a failure no handler expected, with its own message
  About        // "About Kestrun", information icon, "OK": the program's version and purpose
};

// The box of `kind` showing `text`, ready to be shown (exec) or drawn.
std::unique_ptr<QMessageBox> MakeMessageBox(TBoxKind kind, const std::string& text, QWidget* parent);
// Shows a box of `kind` and waits until it is closed. True only when Yes was pressed (Confirm).
bool ExecMessageBox(TBoxKind kind, const std::string& text, QWidget* parent);

// The engine's filter "Description|*.ext[|Description|*.ext...]" as a Qt name filter list
// "Description (*.ext);;...". A description that already ends in the pattern in parentheses is
// kept as it is; several patterns joined by ";" become one list separated by blanks.
QString QtFileFilter(std::string_view filter);

// Prepares an open-file dialog for `request`: title, name filter, default suffix and the file
// name shown at first; only an existing file can be chosen.
void ConfigureOpenFileDialog(QFileDialog& dialog, const TOpenFileRequest& request);
// Shows the open-file dialog for `request`: the chosen file's full path, or nothing when cancelled.
std::optional<std::string> ExecOpenFileDialog(const TOpenFileRequest& request, QWidget* parent);

// The folder picker with `title`, opened at `startFolder` (the working folder when empty): the chosen
// folder's path (no trailing separator except for the root), or empty text when cancelled.
std::string BrowseForFolder(const std::string& title, const std::string& startFolder, QWidget* parent);

// UTF-8 or Windows-1252 bytes as shown text.
QString ShownText(std::string_view bytes);
// A path chosen in a dialog as the file system's bytes.
std::string LocalPath(const QString& path);

} // namespace kestrun::qtdialogs
