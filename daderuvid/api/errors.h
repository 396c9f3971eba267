#pragma once
// Public error kinds of the device library. Every public call fails with one of
// these; each carries a short snake_case reason code, a full-sentence message
// and, when another failure caused it, that failure.

#include <exception>
#include <string>

namespace daderuvid {

class Error : public std::exception {
 public:
  Error(std::string reason, std::string message, std::exception_ptr cause = nullptr);

  // "reason: message"
  const char* what() const noexcept override { return text_.c_str(); }
  // Class name of the kind, for the debug form.
  virtual const char* kind_name() const noexcept { return "Error"; }
  // Kind(reason-literal, message-literal)
  std::string debug_text() const;

  const std::string reason;
  const std::string message;
  const std::exception_ptr cause;

 private:
  std::string text_;
};

// Connecting failed or the connection was lost.
class ConnectionError : public Error {
 public:
  using Error::Error;
  const char* kind_name() const noexcept override { return "ConnectionError"; }
};

// A command failed: the device refused it, did not respond, or the connection was lost.
class CommandError : public Error {
 public:
  using Error::Error;
  const char* kind_name() const noexcept override { return "CommandError"; }
};

// The model or layout does not provide the requested function.
class NotSupported : public Error {
 public:
  using Error::Error;
  const char* kind_name() const noexcept override { return "NotSupported"; }
};

}  // namespace daderuvid
