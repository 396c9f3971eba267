// The signal hub. BridgeSink is the one way a worker (a unit link, a run, the
// export, the scan and the other short-lived workers) reports to the window:
// one call per signal, with plain values. No worker touches a widget.
//
// QtBridge is the window's hub: each call emits the signal of the same name on
// its BridgeSignals object, which lives on the thread that made it (the GUI
// thread). Slots are connected with Qt's automatic kind: emitted on a worker the
// slot runs later, queued, on the GUI thread, in the order the worker emitted;
// emitted on the GUI thread itself (STOP's job_done) the slot runs at once,
// before the call returns, so handlers must be safe against that re-entry. Never
// blocking-queued. The hub holds no state and no lock: any thread may call it.
// Nothing here reads time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>

#include "app/core/scan_row.h"
#include "app/core/values.h"

namespace pivotta {

class BridgeSink {
 public:
  virtual ~BridgeSink() = default;

  // A unit scan's rows (empty on failure) and its error text (empty when it worked).
  virtual void scan_done(const ScanRows& rows, const std::string& error) = 0;
  // A unit's address and the info of the unit or linked rig now connected.
  virtual void linked(const std::string& mac, const Json& info) = 0;
  virtual void link_failed(const std::string& mac, const std::string& error) = 0;
  virtual void unlinked(const std::string& mac, const std::string& reason) = 0;
  // A unit's address and its status report.
  virtual void status(const std::string& mac, const Json& status) = 0;
  // A log line and its colour.
  virtual void log(const std::string& line, const std::string& colour) = 0;
  // Whether the position was stored in the pose slot.
  virtual void stored(const std::string& mac, std::int64_t slot, bool ok) = 0;
  // The error text, empty when the unit arrived at the slot's pose.
  virtual void move_done(const std::string& mac, std::int64_t slot, const std::string& error) = 0;
  // A job's result, or {"error": text} ("stopped" for jobs dropped by STOP).
  virtual void job_done(const std::string& mac, const std::string& name, const Json& result) = 0;
  virtual void tune_step(const std::string& mac, const std::string& text) = 0;
  virtual void run_progress(const Json& progress) = 0;
  // A photo's path and its preview JPEG, or null.
  virtual void run_photo(const std::string& path, const Bytes& jpeg) = 0;
  // Empty when finished, "stopped", or the fault text.
  virtual void run_done(const std::string& reason) = 0;
  virtual void run_pause(const std::string& text) = 0;
  virtual void export_progress(std::int64_t done, std::int64_t total, const std::string& step) = 0;
  virtual void export_done(const std::string& error, const Json& report) = 0;
  virtual void pano_progress(const Json& progress) = 0;
  virtual void pano_photo(const std::string& path, const Bytes& jpeg) = 0;
  virtual void pano_done(const std::string& reason) = 0;
  virtual void stack_progress(const Json& progress) = 0;
  virtual void stack_photo(const std::string& path, const Bytes& jpeg) = 0;
  virtual void stack_done(const std::string& reason) = 0;
  // The release check's result and whether the user asked for the check.
  virtual void update_result(const Json& result, bool asked) = 0;
  // The axis positions read for a motion key.
  virtual void motion_pos(const Json& positions) = 0;
  virtual void motion_progress(const Json& progress) = 0;
  virtual void motion_photo(const std::string& path, const Bytes& jpeg) = 0;
  virtual void motion_done(const std::string& reason) = 0;
  virtual void motion_pause(const std::string& text) = 0;
  // The camera check of the engine `kind` ("dcc", "watch", "card"...): whether
  // it passed, and its text.
  virtual void engine_status(const std::string& kind, bool ok, const std::string& text) = 0;
  virtual void card_import(const Json& result) = 0;
};

// The Qt signals of the hub, one per BridgeSink call, same names and order.
class BridgeSignals : public QObject {
  Q_OBJECT

 public:
  explicit BridgeSignals(QObject* parent = nullptr);

 signals:
  void scan_done(const pivotta::ScanRows& rows, const std::string& error);
  void linked(const std::string& mac, const pivotta::Json& info);
  void link_failed(const std::string& mac, const std::string& error);
  void unlinked(const std::string& mac, const std::string& reason);
  void status(const std::string& mac, const pivotta::Json& status);
  void log(const std::string& line, const std::string& colour);
  void stored(const std::string& mac, std::int64_t slot, bool ok);
  void move_done(const std::string& mac, std::int64_t slot, const std::string& error);
  void job_done(const std::string& mac, const std::string& name, const pivotta::Json& result);
  void tune_step(const std::string& mac, const std::string& text);
  void run_progress(const pivotta::Json& progress);
  void run_photo(const std::string& path, const pivotta::Bytes& jpeg);
  void run_done(const std::string& reason);
  void run_pause(const std::string& text);
  void export_progress(std::int64_t done, std::int64_t total, const std::string& step);
  void export_done(const std::string& error, const pivotta::Json& report);
  void pano_progress(const pivotta::Json& progress);
  void pano_photo(const std::string& path, const pivotta::Bytes& jpeg);
  void pano_done(const std::string& reason);
  void stack_progress(const pivotta::Json& progress);
  void stack_photo(const std::string& path, const pivotta::Bytes& jpeg);
  void stack_done(const std::string& reason);
  void update_result(const pivotta::Json& result, bool asked);
  void motion_pos(const pivotta::Json& positions);
  void motion_progress(const pivotta::Json& progress);
  void motion_photo(const std::string& path, const pivotta::Bytes& jpeg);
  void motion_done(const std::string& reason);
  void motion_pause(const std::string& text);
  void engine_status(const std::string& kind, bool ok, const std::string& text);
  void card_import(const pivotta::Json& result);
};

class QtBridge final : public BridgeSink {
 public:
  // Make it on the GUI thread: the signals' object lives on the thread that
  // makes it, and queued slots run there.
  QtBridge();
  ~QtBridge() override;
  QtBridge(const QtBridge&) = delete;
  QtBridge& operator=(const QtBridge&) = delete;

  // What the window and the panels connect their slots to.
  BridgeSignals& hub() const noexcept { return *hub_; }

  void scan_done(const ScanRows& rows, const std::string& error) override;
  void linked(const std::string& mac, const Json& info) override;
  void link_failed(const std::string& mac, const std::string& error) override;
  void unlinked(const std::string& mac, const std::string& reason) override;
  void status(const std::string& mac, const Json& status) override;
  void log(const std::string& line, const std::string& colour) override;
  void stored(const std::string& mac, std::int64_t slot, bool ok) override;
  void move_done(const std::string& mac, std::int64_t slot, const std::string& error) override;
  void job_done(const std::string& mac, const std::string& name, const Json& result) override;
  void tune_step(const std::string& mac, const std::string& text) override;
  void run_progress(const Json& progress) override;
  void run_photo(const std::string& path, const Bytes& jpeg) override;
  void run_done(const std::string& reason) override;
  void run_pause(const std::string& text) override;
  void export_progress(std::int64_t done, std::int64_t total, const std::string& step) override;
  void export_done(const std::string& error, const Json& report) override;
  void pano_progress(const Json& progress) override;
  void pano_photo(const std::string& path, const Bytes& jpeg) override;
  void pano_done(const std::string& reason) override;
  void stack_progress(const Json& progress) override;
  void stack_photo(const std::string& path, const Bytes& jpeg) override;
  void stack_done(const std::string& reason) override;
  void update_result(const Json& result, bool asked) override;
  void motion_pos(const Json& positions) override;
  void motion_progress(const Json& progress) override;
  void motion_photo(const std::string& path, const Bytes& jpeg) override;
  void motion_done(const std::string& reason) override;
  void motion_pause(const std::string& text) override;
  void engine_status(const std::string& kind, bool ok, const std::string& text) override;
  void card_import(const Json& result) override;

 private:
  std::unique_ptr<BridgeSignals> hub_;
};

}  // namespace pivotta

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(pivotta::Json)
Q_DECLARE_METATYPE(pivotta::Bytes)
Q_DECLARE_METATYPE(pivotta::ScanRows)
