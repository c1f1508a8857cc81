#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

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
// "unlisted" failures with their own message. A failure the system gave a reason for keeps it as the
// failing call gave it, so that whoever catches it never reads `errno` after the unwinding changed it.
class ERunTimeError : public std::runtime_error {
public:
  explicit ERunTimeError(const std::string& message, std::error_code reason = {})
      : std::runtime_error(message), reason_(reason) {}
  // The system's reason; empty when the failure is not the system's.
  const std::error_code& Reason() const noexcept { return reason_; }

private:
  std::error_code reason_;
};

// The system's reason an error number names; taken at once after the call that set it.
inline std::error_code ReasonOf(int errorNumber) { return {errorNumber, std::generic_category()}; }

// "Cannot open file <name>"; the system's reason, when it gave one, is kept in Reason().
class EFileOpenError : public ERunTimeError {
public:
  explicit EFileOpenError(const std::string& fileName, std::error_code reason = {})
      : ERunTimeError("Cannot open file " + fileName, reason) {}
};

// "Cannot create file <name>: <the system's reason>".
class EFileCreateError : public ERunTimeError {
public:
  EFileCreateError(const std::string& fileName, std::error_code reason)
      : ERunTimeError("Cannot create file " + fileName + ": " + reason.message(), reason) {}
};

// A read, write, copy, rename or delete that the file system refused: "<what>: <the system's reason>",
// where `what` names the file. A refusal that is not the system's gives its whole message alone.
class EInOutError : public ERunTimeError {
public:
  explicit EInOutError(const std::string& message) : ERunTimeError(message) {}
  EInOutError(const std::string& what, std::error_code reason)
      : ERunTimeError(what + ": " + reason.message(), reason) {}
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
