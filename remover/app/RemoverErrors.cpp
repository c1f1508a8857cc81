/*
 * Turns a caught exception into the number and text of the error box and shows it through the UI
 * interface.
 */
#include "remover/app/RemoverErrors.h"

#include "common/Errors.h"
#include "remover/app/RemoverUi.h"

#include <system_error>

namespace unweave {

int32_t ErrorNumberOf(const std::exception& failure) {
  // The first matching type decides the number. File system exceptions derive from
  // std::system_error, so they show the system's own error value; a plain std::runtime_error
  // matches none and gives 1.
  if (const auto* own = dynamic_cast<const TRemoverError*>(&failure)) return own->Number();
  if (const auto* coded = dynamic_cast<const common::ECodedError*>(&failure)) return coded->Code();
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) return system->code().value();
  return 1;
}

std::string ErrorReportText(int32_t number, const std::string& description, const std::string& location) {
  return "Error: " + std::to_string(number) + "\r\n" + description + "\r\n\r\nLOCATION:\r\n" + location;
}

void ShowErrorReport(TRemoverUi& ui, const std::exception& failure, const std::string& location) {
  ui.StandardMessageBox("Oops!", ErrorReportText(ErrorNumberOf(failure), failure.what(), location),
                        TMessageIcon::Exclamation);
}

} // namespace unweave
