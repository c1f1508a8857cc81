#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace common {

// A failure that carries a message and a 32-bit code, the shape every handler's exception class
// shares. The engine catches this base to log message + tag and hand the failure on.
class ECodedError : public std::runtime_error {
public:
  ECodedError(const std::string& message, int32_t code) : std::runtime_error(message), code_(code) {}
  int32_t Code() const noexcept { return code_; }
  // What follows the message where the failure is logged and shown, e.g. " (GFF-7)": each handler's
  // class names its own. Nothing for a class that names none.
  virtual std::optional<std::string> LogTag() const { return std::nullopt; }

private:
  int32_t code_;
};

// Run-time failures that are not one of the handlers' own classes: files that cannot be opened or
// created, writes the file system refuses, texts that do not convert. They end a run as
// "unlisted" failures with their own message.
class ERunTimeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "Cannot open file <name>".
class EFileOpenError : public ERunTimeError {
public:
  explicit EFileOpenError(const std::string& fileName) : ERunTimeError("Cannot open file " + fileName) {}
};

// "Cannot create file <name>: <the system's reason>".
class EFileCreateError : public ERunTimeError {
public:
  EFileCreateError(const std::string& fileName, const std::string& reason)
      : ERunTimeError("Cannot create file " + fileName + ": " + reason) {}
};

// A read, write, copy, rename or delete that the file system refused; the message names the file
// and the system's reason.
class EInOutError : public ERunTimeError {
public:
  using ERunTimeError::ERunTimeError;
};

// A text that should be a number and is not ("'%s' is not a valid integer value" and the like).
class EConvertError : public ERunTimeError {
public:
  using ERunTimeError::ERunTimeError;
};

// Builds "'<text>' is not a valid integer value".
std::string InvalidIntegerMessage(const std::string& text);
// Builds "'<text>' is not a valid floating point value".
std::string InvalidFloatMessage(const std::string& text);

} // namespace common
