#pragma once
// The failure of a component whose optional library this build left out, or
// that could not be loaded (the picture stream's ZeroMQ, through its module; the
// H.264 decoder's FFmpeg). It is a kind of its own so that callers can tell it
// from every real failure and report the feature as unsupported.

#include <stdexcept>
#include <string>

namespace daderuvid {

class MissingLibraryError : public std::runtime_error {
 public:
  // `library`: the library's name as users know it ("ZeroMQ", "FFmpeg").
  // `left_out`: this build was made without it; else it is there but could not
  // be loaded, and `message` says why.
  MissingLibraryError(std::string library, const std::string& message, bool left_out)
      : std::runtime_error(message), library_(std::move(library)), left_out_(left_out) {}
  const std::string& library() const { return library_; }
  bool left_out() const { return left_out_; }

 private:
  std::string library_;
  bool left_out_;
};

}  // namespace daderuvid
