#pragma once
// What the camera server client's module (libpivotta_dcc_http) gives
// capture/dcc_client.cpp: one HTTP GET on cpp-httplib, which only the module
// links, so the program loads cpp-httplib, OpenSSL and brotli at the client's
// first request, not at its start. The program and the module are built
// together; the module states its
// build's version through pivotta_dcc_http_version(), and another build's is refused.
//
// The module's exported function pivotta_dcc_http() gives its table. Any
// thread: a request keeps nothing. It waits for the network at most its
// time-out for connecting and for each wait for data.

#include <string>

namespace capture::dcc_http {

inline constexpr const char* ENTRY = "pivotta_dcc_http";

struct Request {
  std::string host;
  int port = 0;
  std::string target;    // "/" and the path or query, sent as it stands (no encoding of its own)
  double timeout = 0.0;  // seconds; not above 0, or not a number: no waiting at all
  std::string user_agent;
};

struct Reply {
  bool answered = false;  // false: no reply at all, `failure` says why in words
  std::string failure;
  int status = 0;
  std::string reason;  // the status line's text
  std::string body;
};

struct Api {
  Reply (*get)(const Request& request) = nullptr;
};

}  // namespace capture::dcc_http
