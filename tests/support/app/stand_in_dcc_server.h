#pragma once
// A stand-in for the camera server's web server, for tests: an HTTP server on
// 127.0.0.1 at a port the system picks, answering the single-command queries
// ("?slc=get&param1=lastcaptured&param2="), the window commands ("?CMD=...")
// and the paths ("session.json", "image/<name>", "preview.jpg",
// "liveview.jpg") the way the camera server does: "OK" to set, do and capture
// commands, values to get and list, "-" for the last captured file while a
// capture runs. A capture writes its photo into the session folder (or where
// the test says), in growing chunks if asked. Every request is recorded with
// its target and headers.
//
// A test scripts the reply of any route (status, body, a delay before the
// reply, the body in timed pieces); scripted replies are used in order and the
// last one repeats. Routes: "<cmd> <param1>" for a single command ("get iso",
// "list cameras", "capture" when param1 is empty or a file name for
// capture/capturenoaf), "CMD <command>" for a window command, the path for a
// path ("session.json", "image/DSC_0001.NEF").
//
// RawLoopbackResponder answers every connection with the same canned bytes,
// for replies that break HTTP (a bad status line, a body shorter than it says).
//
// Threads: both serve on threads of their own; every method is safe to call
// from the test's thread while they serve. Time: delays and piece gaps are real
// time (the network is), each cut short when the server stops; grow() moves a
// photo on at the moment the test chooses (a virtual clock's sleep hook).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pivotta::testing {

struct DccReply {
  int status = 200;
  std::string body;
  double delay = 0.0;               // seconds before the status line
  std::vector<std::string> pieces;  // when given, the body: these pieces, in order...
  double piece_gap = 0.0;           // ...each sent this many seconds after the one before
};

// A plain reply: `status` and `body`, at once.
DccReply dcc_reply(int status, std::string body);

struct DccRequest {
  std::string target;                         // as received: "/?slc=list&param1=cameras&param2="
  std::string route;                          // "list cameras", "CMD LiveViewWnd_Show", "session.json"
  std::map<std::string, std::string> params;  // the query, decoded
  std::multimap<std::string, std::string> headers;
};

// What one capture does.
struct DccCapture {
  std::string reported = {};  // what "lastcaptured" reports once the capture is done
  std::string file = {};      // where the photo goes: relative to the session folder, or absolute;
                              // empty: written nowhere
  std::string bytes = "photo bytes";
  int chunks = 1;      // written in this many growing parts: the first at the capture,
                       // one more at each grow()
  int busy_reads = 0;  // "-" answers to "lastcaptured" before `reported`
};

class StandInDccServer {
 public:
  StandInDccServer();
  ~StandInDccServer();
  StandInDccServer(const StandInDccServer&) = delete;
  StandInDccServer& operator=(const StandInDccServer&) = delete;

  static constexpr const char* HOST = "127.0.0.1";
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/".
  std::string base() const;

  // ---- the camera server's state
  void set_cameras(std::vector<std::string> cameras);  // "list cameras", one a line
  void set_selected(std::string serial);               // "get camera"
  void set_last_captured(std::string name);            // "get lastcaptured" now ("-" at first)
  void set_property(const std::string& name, std::string value);
  std::optional<std::string> property(const std::string& name) const;
  void set_values(const std::string& name, std::vector<std::string> values);  // "list <name>"
  void set_session_folder(std::filesystem::path folder);
  std::filesystem::path session_folder() const;
  void set_session_json(std::string body);  // default: {"folder": <session folder>}
  void set_preview(std::string bytes);
  void set_liveview(std::string bytes);

  // ---- captures: each capture command does the next of these, in order (the
  // last repeats); without any, it only answers "OK".
  void on_capture(DccCapture capture);
  // Each capture command asks `make` what it does instead (given the request,
  // whose "param1" is the file name asked for, as a camera server saves under
  // it); none from `make` only answers "OK". Called on the server's thread
  // with the server's lock held: it must not call the server.
  void on_capture_with(std::function<std::optional<DccCapture>(const DccRequest&)> make);
  // As a camera server does: each capture saves a photo under the name asked
  // for, "<param1>.jpg" (its folder made again when it is not there), holding
  // what `bytes` gives for that file name; a capture that asks for no name only
  // answers "OK". The same thread and lock rules as on_capture_with.
  void save_as_asked(std::function<std::string(const std::string& name)> bytes);
  // Writes the next part of every photo still being written; returns how many grew.
  int grow();

  // ---- scripted replies for `route`, before its own behaviour
  void script(const std::string& route, std::vector<DccReply> replies);

  // ---- what was asked
  std::vector<DccRequest> requests() const;
  std::vector<std::string> targets() const;
  std::size_t count(const std::string& route) const;
  void clear_requests();

 private:
  struct Writing {
    std::filesystem::path path;
    std::string bytes;
    int chunks = 1;
    int written = 0;
  };

  void handle(const httplib::Request& req, httplib::Response& res);
  // The camera server's own answer to a request of `route`; called with the lock held.
  DccReply behave(const DccRequest& request);
  DccReply do_capture(const DccRequest& request);
  std::filesystem::path place(const std::string& file) const;
  void write_part(Writing& w);
  // Waits `seconds` of real time or until the server stops; false once it stopped.
  bool pause(double seconds);

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;

  std::vector<std::string> cameras_;
  std::string selected_;
  std::string last_captured_ = "-";
  std::map<std::string, std::string> properties_;
  std::map<std::string, std::vector<std::string>> values_;
  std::filesystem::path session_folder_;
  std::optional<std::string> session_json_;
  std::string preview_;
  std::string liveview_;
  std::deque<DccCapture> captures_;
  std::function<std::optional<DccCapture>(const DccRequest&)> make_capture_;
  std::optional<DccCapture> last_capture_;
  std::string pending_name_;
  int busy_left_ = 0;
  std::vector<Writing> writing_;
  std::map<std::string, std::deque<DccReply>> scripts_;
  std::vector<DccRequest> requests_;

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> listen_done_ = false;
  std::thread thread_;
};

// Answers every connection on 127.0.0.1 with `canned` once the request's
// headers have arrived, then closes it.
class RawLoopbackResponder {
 public:
  explicit RawLoopbackResponder(std::string canned);
  ~RawLoopbackResponder();
  RawLoopbackResponder(const RawLoopbackResponder&) = delete;
  RawLoopbackResponder& operator=(const RawLoopbackResponder&) = delete;

  int port() const { return port_; }
  // The requests received, as bytes.
  std::vector<std::string> received() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace pivotta::testing
