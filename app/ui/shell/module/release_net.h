#pragma once
// What the release check's module (libpivotta_release_net) gives the window's
// release checker (release_checker.h): GET requests on Qt Network, which only the
// module links, so that the program loads Qt Network, and Kerberos, libproxy and
// the resolver under it, at the first check, not at its start. The program and
// the module are built together; the module states its
// build's version through pivotta_release_net_version(), and another build's is refused.
//
// The module's exported function pivotta_release_net() gives its table.
// Requests run asynchronously on Qt's network access: nothing waits, and each
// outcome comes back as one Reply on the thread that made the Requests (the GUI
// thread), which is the only thread that may use them. Time: Qt's transfer
// time-out, on real time.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pivotta::release_net {

inline constexpr const char* ENTRY = "pivotta_release_net";

struct Request {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value; sent as given
  // The longest wait for the connection and for each piece of the answer.
  int timeout_ms = 0;
};

// How a request ended: the host answered, with any status, or it got no answer.
struct Reply {
  bool answered = false;
  int status = 0;         // answered: the HTTP status
  std::string body;       // answered: the body as it came
  std::string failure;    // not answered: what went wrong in short, "connection refused", "timed out" ...
};

class Requests {
 public:
  // Drops whatever is under way, as abandon() does.
  virtual ~Requests() = default;
  // Starts one GET, redirects followed where they are no less safe, and returns
  // at once; `done` runs once when it has ended. Several at once each end on their own.
  virtual void get(const Request& request, std::function<void(const Reply&)> done) = 0;
  // Every request under way is dropped and reports nothing.
  virtual void abandon() = 0;
  // Requests under way.
  virtual int pending() const = 0;
};

struct Api {
  std::unique_ptr<Requests> (*requests)() = nullptr;
};

}  // namespace pivotta::release_net
