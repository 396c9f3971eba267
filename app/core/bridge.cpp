/*
 * Carries worker reports to the window by turning each sink call into one Qt signal with the same
 * arguments. Building a QtBridge makes its BridgeSignals, whose constructor first registers the
 * argument types, so queued delivery works from the first emit. The forwarding calls check, merge
 * and store nothing; the thread an emit happens on and the connected slot's thread decide whether
 * the slot runs at once or later.
 */
#include "app/core/bridge.h"

#include <QMetaType>

namespace pivotta {

namespace {

// Queued connections copy their arguments through the meta-type system, which
// must know every argument type by name.
void register_types() {
  // The initialiser of a function's static runs once per process, and C++ makes a second thread
  // arriving meanwhile wait for it, so making further hubs registers nothing again.
  static const bool once = [] {
    // The names repeat the spelling used in the signal declarations, namespace included, so that a
    // lookup by the declared text finds the type.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<Json>("pivotta::Json");
    qRegisterMetaType<Bytes>("pivotta::Bytes");
    qRegisterMetaType<ScanRows>("pivotta::ScanRows");
    qRegisterMetaType<std::int64_t>("std::int64_t");
    return true;
  }();
  (void)once;
}

}  // namespace

BridgeSignals::BridgeSignals(QObject* parent) : QObject(parent) {
  register_types();
}

// The signals' object gets no QObject parent: the unique_ptr alone owns it, and a parent would be
// a second owner that also deletes it.
QtBridge::QtBridge() : hub_(std::make_unique<BridgeSignals>()) {}
// Workers must have stopped reporting by now, since every forwarding call goes through hub_.
QtBridge::~QtBridge() = default;

// A queued delivery copies the arguments during the emit, so the caller's rows and text may go
// away once this returns; a slot run directly sees the caller's own objects.
void QtBridge::scan_done(const ScanRows& rows, const std::string& error) {
  emit hub_->scan_done(rows, error);
}
void QtBridge::linked(const std::string& mac, const Json& info) {
  emit hub_->linked(mac, info);
}
void QtBridge::link_failed(const std::string& mac, const std::string& error) {
  emit hub_->link_failed(mac, error);
}
void QtBridge::unlinked(const std::string& mac, const std::string& reason) {
  emit hub_->unlinked(mac, reason);
}
void QtBridge::status(const std::string& mac, const Json& status) {
  emit hub_->status(mac, status);
}
// Lines from different threads have no fixed order between them; only those of one thread keep
// theirs.
void QtBridge::log(const std::string& line, const std::string& colour) {
  emit hub_->log(line, colour);
}
void QtBridge::stored(const std::string& mac, std::int64_t slot, bool ok) {
  emit hub_->stored(mac, slot, ok);
}
void QtBridge::move_done(const std::string& mac, std::int64_t slot, const std::string& error) {
  emit hub_->move_done(mac, slot, error);
}
// A slot run directly finishes inside this call, so a caller must not hold a non-recursive lock
// that the slot takes too.
void QtBridge::job_done(const std::string& mac, const std::string& name, const Json& result) {
  emit hub_->job_done(mac, name, result);
}
void QtBridge::tune_step(const std::string& mac, const std::string& text) {
  emit hub_->tune_step(mac, text);
}
// Ten calls queue ten runs of a connected slot, so the caller sets the pace.
void QtBridge::run_progress(const Json& progress) {
  emit hub_->run_progress(progress);
}
void QtBridge::run_photo(const std::string& path, const Bytes& jpeg) {
  emit hub_->run_photo(path, jpeg);
}
void QtBridge::run_done(const std::string& reason) {
  emit hub_->run_done(reason);
}
void QtBridge::run_pause(const std::string& text) {
  emit hub_->run_pause(text);
}
// The counts pass through unchecked; a slot that divides by total has to handle 0 itself.
void QtBridge::export_progress(std::int64_t done, std::int64_t total, const std::string& step) {
  emit hub_->export_progress(done, total, step);
}
void QtBridge::export_done(const std::string& error, const Json& report) {
  emit hub_->export_done(error, report);
}
void QtBridge::pano_progress(const Json& progress) {
  emit hub_->pano_progress(progress);
}
void QtBridge::pano_photo(const std::string& path, const Bytes& jpeg) {
  emit hub_->pano_photo(path, jpeg);
}
void QtBridge::pano_done(const std::string& reason) {
  emit hub_->pano_done(reason);
}
void QtBridge::stack_progress(const Json& progress) {
  emit hub_->stack_progress(progress);
}
void QtBridge::stack_photo(const std::string& path, const Bytes& jpeg) {
  emit hub_->stack_photo(path, jpeg);
}
void QtBridge::stack_done(const std::string& reason) {
  emit hub_->stack_done(reason);
}
void QtBridge::update_result(const Json& result, bool asked) {
  emit hub_->update_result(result, asked);
}
void QtBridge::motion_pos(const Json& positions) {
  emit hub_->motion_pos(positions);
}
void QtBridge::motion_progress(const Json& progress) {
  emit hub_->motion_progress(progress);
}
void QtBridge::motion_photo(const std::string& path, const Bytes& jpeg) {
  emit hub_->motion_photo(path, jpeg);
}
void QtBridge::motion_done(const std::string& reason) {
  emit hub_->motion_done(reason);
}
void QtBridge::motion_pause(const std::string& text) {
  emit hub_->motion_pause(text);
}
void QtBridge::engine_status(const std::string& kind, bool ok, const std::string& text) {
  emit hub_->engine_status(kind, ok, text);
}
void QtBridge::card_import(const Json& result) {
  emit hub_->card_import(result);
}

}  // namespace pivotta
