/*
 * Serves camera commands over loopback HTTP from state that a test sets up. Every GET goes through
 * one handler, which turns the request into a DccRequest, records it, and picks a scripted reply
 * or works one out from the current state. This happens under mutex_, which the setters and
 * queries also take; delays and sending come after the lock is let go. A capture command writes
 * the first part of its photo to disk, and grow() writes the later parts. RawLoopbackResponder is
 * separate: one thread accepts connections in turn and sends fixed bytes without any HTTP
 * handling.
 */
#include "tests/support/app/stand_in_dcc_server.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <httplib.h>

#include "app/core/paths.h"
#include "platform/tcp_loopback.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

DccReply dcc_reply(int status, std::string body) {
  DccReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

namespace {

// A reply "OK", or a plain value.
DccReply text(std::string body) {
  return dcc_reply(200, std::move(body));
}

DccReply not_found() {
  return dcc_reply(404, "");
}

// The separator goes between lines and not after the last: "A" and "B" give "A\r\nB", and an empty
// list gives an empty body.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += "\r\n";
    out += line;
  }
  return out;
}

// Binary mode keeps the photo's bytes unchanged. A file that cannot be opened reads as an empty
// string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The route of a request: "<cmd> <param1>" for a single command (capture
// commands by their word alone), "CMD <command>", or the path.
std::string route_of(const httplib::Request& req) {
  if (req.has_param("slc")) {
    const std::string cmd = req.get_param_value("slc");
    const std::string param1 = req.get_param_value("param1");
    if (cmd == "capture" || cmd == "capturenoaf" || param1.empty()) return cmd;
    return cmd + " " + param1;
  }
  if (req.has_param("CMD")) return "CMD " + req.get_param_value("CMD");
  // "/session.json" becomes "session.json"; a bare "/" stays as it is, so a route is not empty
  // here.
  return req.path.size() > 1 ? req.path.substr(1) : req.path;
}

}  // namespace

StandInDccServer::StandInDccServer() : server_(std::make_unique<httplib::Server>()) {
  // One request per connection, so that a client's idle connection does not keep a worker busy
  // between requests or while the server stops.
  server_->set_keep_alive_max_count(1);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  // Binding happens here and not on the thread, so that port() and base() are valid as soon as the
  // constructor returns.
  port_ = server_->bind_to_any_port(HOST);
  if (port_ <= 0) throw std::runtime_error("the stand-in camera server could not bind to 127.0.0.1");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Lets the constructor's wait end if listening fails, as is_running() would then never turn
    // true.
    listen_done_ = true;
  });
  // A stop before the server runs would be lost: wait until it serves.
  while (!server_->is_running() && !listen_done_) std::this_thread::yield();
}

// The order matters. The flag is set under the lock so that a pause() about to sleep cannot miss
// it, and the notify cuts short the delays that handlers are in; otherwise the join would last as
// long as the longest of them. The join comes before the members go, because the handlers use
// them.
StandInDccServer::~StandInDccServer() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string StandInDccServer::base() const {
  return "http://" + std::string(HOST) + ":" + std::to_string(port_) + "/";
}

// ---------------------------------------------------------------- state

void StandInDccServer::set_cameras(std::vector<std::string> cameras) {
  std::lock_guard lock(mutex_);
  cameras_ = std::move(cameras);
}

void StandInDccServer::set_selected(std::string serial) {
  std::lock_guard lock(mutex_);
  selected_ = std::move(serial);
}

void StandInDccServer::set_last_captured(std::string name) {
  std::lock_guard lock(mutex_);
  last_captured_ = std::move(name);
}

void StandInDccServer::set_property(const std::string& name, std::string value) {
  std::lock_guard lock(mutex_);
  properties_[name] = std::move(value);
}

// A name that was never set gives nullopt, while the "get" command answers an empty body for it.
std::optional<std::string> StandInDccServer::property(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = properties_.find(name);
  if (it == properties_.end()) return std::nullopt;
  return it->second;
}

void StandInDccServer::set_values(const std::string& name, std::vector<std::string> values) {
  std::lock_guard lock(mutex_);
  values_[name] = std::move(values);
}

void StandInDccServer::set_session_folder(fs::path folder) {
  std::lock_guard lock(mutex_);
  session_folder_ = std::move(folder);
}

fs::path StandInDccServer::session_folder() const {
  std::lock_guard lock(mutex_);
  return session_folder_;
}

void StandInDccServer::set_session_json(std::string body) {
  std::lock_guard lock(mutex_);
  session_json_ = std::move(body);
}

void StandInDccServer::set_preview(std::string bytes) {
  std::lock_guard lock(mutex_);
  preview_ = std::move(bytes);
}

void StandInDccServer::set_liveview(std::string bytes) {
  std::lock_guard lock(mutex_);
  liveview_ = std::move(bytes);
}

// While a function is set here it takes precedence over the queue filled by on_capture; an empty
// function brings the queue back.
void StandInDccServer::on_capture_with(std::function<std::optional<DccCapture>(const DccRequest&)> make) {
  std::lock_guard lock(mutex_);
  make_capture_ = std::move(make);
}

void StandInDccServer::save_as_asked(std::function<std::string(const std::string& name)> bytes) {
  on_capture_with([bytes = std::move(bytes)](const DccRequest& request) -> std::optional<DccCapture> {
    const auto p = request.params.find("param1");
    if (p == request.params.end() || p->second.empty()) return std::nullopt;
    // The extension is appended, not replaced: "roll/a.1" is saved as "roll/a.1.jpg" and reported
    // as "a.1.jpg". A relative name ends up under the session folder through place().
    const std::filesystem::path target = path_from_utf8(p->second + ".jpg");
    const std::string name = path_to_utf8(target.filename());
    return DccCapture{.reported = name, .file = path_to_utf8(target), .bytes = bytes(name)};
  });
}

void StandInDccServer::on_capture(DccCapture capture) {
  std::lock_guard lock(mutex_);
  captures_.push_back(std::move(capture));
}

// For a photo of 3 chunks the capture writes the first, two calls here return 1 each, and a third
// returns 0. Finished photos are erased after the loop, since erasing inside it would upset the
// iteration.
int StandInDccServer::grow() {
  std::lock_guard lock(mutex_);
  int grown = 0;
  for (Writing& w : writing_) {
    if (w.written < w.chunks) {
      write_part(w);
      ++grown;
    }
  }
  std::erase_if(writing_, [](const Writing& w) { return w.written >= w.chunks; });
  return grown;
}

void StandInDccServer::script(const std::string& route, std::vector<DccReply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces whatever was left of an earlier script. An empty list gives the route back to
  // behave().
  scripts_[route] = std::deque<DccReply>(replies.begin(), replies.end());
}

std::vector<DccRequest> StandInDccServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> StandInDccServer::targets() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const DccRequest& r : requests_) out.push_back(r.target);
  return out;
}

std::size_t StandInDccServer::count(const std::string& route) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const DccRequest& r : requests_) n += r.route == route ? 1 : 0;
  return n;
}

void StandInDccServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// ---------------------------------------------------------------- serving

void StandInDccServer::handle(const httplib::Request& req, httplib::Response& res) {
  DccRequest request;
  request.target = req.target;
  request.route = route_of(req);
  // A query key given twice keeps its first value; repeated headers are all kept.
  for (const auto& [key, value] : req.params) request.params.emplace(key, value);
  for (const auto& [key, value] : req.headers) request.headers.emplace(key, value);

  DccReply reply;
  {
    // Recording and choosing the reply are one step under the lock, so requests that arrive
    // together take different script entries. The lock must be gone before pause(), which takes
    // the same mutex.
    std::lock_guard lock(mutex_);
    // Recorded before the reply is chosen, so scripted requests and those answered 404 are counted
    // too.
    requests_.push_back(request);
    auto script = scripts_.find(request.route);
    if (script != scripts_.end() && !script->second.empty()) {
      reply = script->second.front();
      // The last reply stays in the queue: a script of A, B answers A, B, B and so on.
      if (script->second.size() > 1) script->second.pop_front();
    } else {
      reply = behave(request);
    }
  }
  // False means that the server is stopping, so the reply is left unfilled.
  if (reply.delay > 0.0 && !pause(reply.delay)) return;
  res.status = reply.status;
  if (reply.pieces.empty()) {
    res.set_content(reply.body, "text/plain");
    return;
  }
  // The full length is announced before the first piece goes out. Pieces "ab" and "cde" give 5:
  // the provider is called at offset 0 for "ab" and at offset 2 for "cde".
  std::size_t total = 0;
  for (const std::string& piece : reply.pieces) total += piece.size();
  // The provider runs after handle() has returned, so it holds its own copy of the reply.
  res.set_content_provider(total, "text/plain",
                           [this, reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // The piece that starts at `offset`.
                             std::size_t start = 0;
                             for (const std::string& piece : reply.pieces) {
                               if (start == offset) {
                                 // The gap is waited before the first piece as well. Returning
                                 // false breaks off the transfer when the server stops.
                                 if (!pause(reply.piece_gap)) return false;
                                 return sink.write(piece.data(), piece.size());
                               }
                               start += piece.size();
                             }
                             return false;
                           });
}

// The tests run from special to general: the camera list, the selected camera, the last captured
// file and the session folder must be matched before the plain "list", "get" and "set" that would
// otherwise take them.
DccReply StandInDccServer::behave(const DccRequest& request) {
  const auto param = [&](const char* key) {
    const auto it = request.params.find(key);
    return it == request.params.end() ? std::string() : it->second;
  };
  const std::string cmd = param("slc");
  const std::string param1 = param("param1");
  if (!cmd.empty()) {
    if (cmd == "capture" || cmd == "capturenoaf") return do_capture(request);
    if (cmd == "list" && param1 == "cameras") return text(joined_lines(cameras_));
    if (cmd == "list") return text(joined_lines(values_[param1]));
    if (cmd == "get" && param1 == "camera") return text(selected_);
    if (cmd == "get" && param1 == "lastcaptured") {
      // With busy_left_ at 2, two reads answer "-" and the third gives the name. The name moves
      // over during the second read, which itself still answers "-".
      if (busy_left_ > 0) {
        --busy_left_;
        if (busy_left_ == 0) last_captured_ = pending_name_;
        return text("-");
      }
      return text(last_captured_);
    }
    // Looks before indexing, because operator[] would create the property and property() would
    // then no longer return nullopt.
    if (cmd == "get") return text(properties_.count(param1) ? properties_[param1] : "");
    // Handled before the general "set" so that the folder reaches session_folder_ and not
    // properties_, and so that an empty param2 clears it.
    if (cmd == "set" && param1 == "session.folder") {
      session_folder_ = param("param2");
      return text("OK");
    }
    if (cmd == "set" && !param("param2").empty()) {
      properties_[param1] = param("param2");
      return text("OK");
    }
    if (cmd == "set") {
      // Several "name value" pairs joined by "|".
      std::size_t start = 0;
      while (start <= param1.size()) {
        // In "iso 200|mode M" the first bar is at 7, so the pair is "iso 200" and the next start
        // is 8. No further bar is found, so the size, 14, stands in for it, and start becomes 15,
        // which ends the loop.
        const std::size_t bar = std::min(param1.find('|', start), param1.size());
        const std::string pair = param1.substr(start, bar - start);
        const std::size_t space = pair.find(' ');
        // Splits at the first space, so a value may hold spaces itself; a name without a space
        // gets an empty value.
        properties_[pair.substr(0, space)] = space == std::string::npos ? "" : pair.substr(space + 1);
        start = bar + 1;
      }
      return text("OK");
    }
    return text("OK");
  }
  if (request.route.starts_with("CMD ")) return text("OK");
  if (request.route == "session.json") {
    if (session_json_) return text(*session_json_);
    std::string folder;
    // Backslashes and quotes are escaped to keep the JSON valid: C:\shots is sent as C:\\shots.
    for (const char c : session_folder_.string()) {
      if (c == '\\' || c == '"') folder.push_back('\\');
      folder.push_back(c);
    }
    return text("{\"folder\": \"" + folder + "\"}");
  }
  if (request.route == "preview.jpg") return text(preview_);
  if (request.route == "liveview.jpg") return text(liveview_);
  if (request.route.starts_with("image/")) {
    const fs::path file = session_folder_ / request.route.substr(6);
    // With the error code a missing file gives false instead of an exception, and so a 404.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return not_found();
    // Read from disk at each request, so a photo still growing is served as far as it has been
    // written.
    return text(read_all(file));
  }
  return not_found();
}

// Picks the capture from make_capture_ if set, else from the front of the queue, else the last one
// again. Where none is found the answer is still "OK", and neither the files nor the last captured
// name change.
DccReply StandInDccServer::do_capture(const DccRequest& request) {
  if (make_capture_) {
    std::optional<DccCapture> made = make_capture_(request);
    if (!made) return text("OK");
    last_capture_ = std::move(made);
  } else if (captures_.empty() && !last_capture_) {
    return text("OK");
  }
  if (!make_capture_ && !captures_.empty()) {
    // Kept outside the queue so that it can repeat once the queue is empty.
    last_capture_ = captures_.front();
    captures_.pop_front();
  }
  const DccCapture& c = *last_capture_;
  if (!c.file.empty()) {
    // At least one chunk, as write_part() divides by this number. The path is fixed here, so a
    // later change of session folder does not move a photo halfway.
    Writing w{place(c.file), c.bytes, std::max(c.chunks, 1), 0};
    std::error_code ec;
    fs::remove(w.path, ec);
    write_part(w);
    if (w.written < w.chunks) writing_.push_back(std::move(w));
  }
  // A capture made while an earlier one is still busy replaces its count and pending name, so the
  // earlier name is not reported any more.
  busy_left_ = c.busy_reads;
  pending_name_ = c.reported;
  if (busy_left_ == 0) last_captured_ = c.reported;
  return text("OK");
}

fs::path StandInDccServer::place(const std::string& file) const {
  const fs::path path(file);
  return path.is_absolute() ? path : session_folder_ / path;
}

// Rewrites the file from its start with a longer prefix each time. For 10 bytes in 3 chunks the
// lengths are 3, 6 and 10: multiplying before dividing makes the last part reach the full size.
// The caller must make sure that written is still below chunks.
void StandInDccServer::write_part(Writing& w) {
  ++w.written;
  const std::size_t upto =
      w.bytes.size() * static_cast<std::size_t>(w.written) / static_cast<std::size_t>(w.chunks);
  if (w.path.has_parent_path()) fs::create_directories(w.path.parent_path());
  std::ofstream out(w.path, std::ios::binary | std::ios::trunc);
  out.write(w.bytes.data(), static_cast<std::streamsize>(upto));
}

// Call it without the lock, which it takes itself and lets go while waiting, so other requests go
// on. If the server has already stopped it returns false at once.
bool StandInDccServer::pause(double seconds) {
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
  return !stopped_;
}

// ---------------------------------------------------------------- raw responder

struct RawLoopbackResponder::State {
  platform::TcpLoopbackListener listener;
  // Set before the thread starts and only read afterwards, so it needs no lock; the mutex guards
  // received.
  std::string canned;
  std::atomic<bool> stop = false;
  mutable std::mutex mutex;
  std::vector<std::string> received;
};

RawLoopbackResponder::RawLoopbackResponder(std::string canned) : state_(std::make_shared<State>()) {
  state_->canned = std::move(canned);
  port_ = state_->listener.port();
  // The thread holds the shared state and not this object, so it touches none of the object's own
  // members.
  thread_ = std::thread([state = state_] {
    // Each accept waits a short slice, so that the destructor's stop is seen soon.
    constexpr double SLICE = 0.05;
    // Applies to each receive, not to the whole request. The stop flag is read between
    // connections, so the destructor may have to wait for a receive to end.
    constexpr double REQUEST_WAIT = 5.0;
    while (!state->stop) {
      std::optional<platform::TcpConnection> connection;
      try {
        connection = state->listener.accept(SLICE);
      } catch (const std::system_error&) {
        return;
      }
      if (!connection) continue;
      std::string request;
      try {
        // The headers may come in several parts, so the blank line is looked for in all that has
        // arrived. A body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const std::optional<std::string> part = connection->receive(REQUEST_WAIT, 4096);
          // Ends the reading only: what has arrived so far is still recorded and answered.
          if (!part || part->empty()) break;
          request += *part;
        }
        {
          // Recorded before the answer is sent, so a client that has its reply finds its request
          // in received().
          std::lock_guard lock(state->mutex);
          state->received.push_back(request);
        }
        connection->send_all(state->canned);
      } catch (const std::system_error&) {
        // the client went away: the next connection is served all the same
      }
      connection->close();
    }
  });
}

RawLoopbackResponder::~RawLoopbackResponder() {
  state_->stop = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> RawLoopbackResponder::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

}  // namespace pivotta::testing
