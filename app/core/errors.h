// The application's own error kinds. Each carries the kind name the log and the
// window show in front of its text ("OSError: ...", "ValueError: ..."), read through
// the virtual kind_name(), so what the user reads never depends on a C++ type name.
// Plain values, safe on any thread.
#pragma once

#include <stdexcept>
#include <string>

namespace pivotta {

class AppError : public std::runtime_error {
 public:
  explicit AppError(const std::string& message) : std::runtime_error(message) {}
  virtual std::string kind_name() const = 0;
};

// A file or folder could not be read, written, listed or renamed.
class OsError : public AppError {
 public:
  using AppError::AppError;
  std::string kind_name() const override;
};

// A value (a setting, a file's content, an argument) is malformed or out of range.
class ValueError : public AppError {
 public:
  using AppError::AppError;
  std::string kind_name() const override;
};

// A name or address that is not known.
class KeyError : public AppError {
 public:
  using AppError::AppError;
  std::string kind_name() const override;
};

// Anything else that went wrong at run time.
class RuntimeError : public AppError {
 public:
  using AppError::AppError;
  std::string kind_name() const override;
};

}  // namespace pivotta
