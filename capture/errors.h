#pragma once
// The failure kinds of the camera engines and the camera-server client. Each
// names itself through kind_name() ("CaptureTimeout", "DccUnavailable" ...),
// the name the application's error wording prints in front of what(), never a
// C++ type name. Values, safe on any thread; no time is read.
//
//   Error
//   +-- CaptureCancelled   a wait ended by STOP ("stopped")
//   +-- CaptureTimeout     the photo or photos did not arrive in time
//   +-- DccError           the camera server refused a command, or any client failure
//       +-- DccUnavailable the camera server could not be reached
//       +-- DccNoCamera    the command needs a camera and none is connected
//
// CaptureCancelled and CaptureTimeout carry only their text; a DccError may
// carry the failure it replaces as its cause.

#include <exception>
#include <stdexcept>
#include <string>

namespace capture {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual std::string kind_name() const = 0;
};

class CaptureCancelled : public Error {
 public:
  using Error::Error;
  std::string kind_name() const override;
};

class CaptureTimeout : public Error {
 public:
  using Error::Error;
  std::string kind_name() const override;
};

class DccError : public Error {
 public:
  explicit DccError(const std::string& message, std::exception_ptr cause = nullptr)
      : Error(message), cause_(std::move(cause)) {}
  std::string kind_name() const override;
  // The failure this error stands for (an HTTP failure, a JSON parse error), or none.
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

class DccUnavailable : public DccError {
 public:
  using DccError::DccError;
  std::string kind_name() const override;
};

class DccNoCamera : public DccError {
 public:
  using DccError::DccError;
  std::string kind_name() const override;
};

}  // namespace capture
