#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace unweave {

class TRemoverUi;

// Error numbers of the remover's own unexpected failures (file errors carry the system's error number).
inline constexpr int32_t kErrInvalidArgument = 5; // a block whose end marker comes before its text
inline constexpr int32_t kErrOverflow = 6;        // a number too large for its field
inline constexpr int32_t kErrNoEntry = 9;         // a width line before any entry it could belong to
inline constexpr int32_t kErrTypeMismatch = 13;   // a value that is not the number or boolean its key needs

// An unexpected failure of the remover, with the number and description its error report box shows.
class TRemoverError : public std::runtime_error {
public:
  TRemoverError(int32_t number, const std::string& description) : std::runtime_error(description), number_(number) {}
  int32_t Number() const noexcept { return number_; }

private:
  int32_t number_;
};

// The number an error report box shows for a failure: the remover's own number, a coded error's code, a system
// error's value, else 1.
int32_t ErrorNumberOf(const std::exception& failure);

// "Error: " + number + CR LF + description + CR LF + CR LF + "LOCATION:" + CR LF + location.
std::string ErrorReportText(int32_t number, const std::string& description, const std::string& location);

// Shows the error report box: standard message box titled "Oops!" with the exclamation icon.
void ShowErrorReport(TRemoverUi& ui, const std::exception& failure, const std::string& location);

} // namespace unweave
