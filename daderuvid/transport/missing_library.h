#pragma once
// The failure of a component whose optional library this build left out (the
// picture stream's ZeroMQ, the H.264 decoder's FFmpeg). It is a kind of its own so
// that callers can tell "not in this build" from every real failure and report the
// feature as unsupported.

#include <stdexcept>
#include <string>

namespace daderuvid {

class MissingLibraryError : public std::runtime_error {
 public:
  // `library`: the library's name as users know it ("ZeroMQ", "FFmpeg").
  MissingLibraryError(std::string library, const std::string& message)
      : std::runtime_error(message), library_(std::move(library)) {}
  const std::string& library() const { return library_; }

 private:
  std::string library_;
};

}  // namespace daderuvid
