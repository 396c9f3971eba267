#include "app/ui/shell/release_checker.h"

#include <algorithm>
#include <cmath>

#include <QTimer>

#include "app/core/identity.h"
#include "app/core/palette.h"
#include "app/ui/shell/module/release_net.h"
#include "platform/shared_library.h"

namespace pivotta {

namespace {

// Qt Network is reached through the release check's own module, loaded at the
// first check: the program's start does not load it, nor Kerberos, libproxy and
// the resolver under it. Loaded once per process; a failure stays.
const platform::ModuleTable<release_net::Api>& network_module() {
  static const auto loaded = platform::load_module_table<release_net::Api>(
      PIVOTTA_RELEASE_NET_MODULE, release_net::ENTRY, PIVOTTA_RELEASE_NET_MODULE_VERSION);
  return loaded;
}

}  // namespace

ReleaseChecker::ReleaseChecker(std::string url, double timeout_s, QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      timeout_ms_(static_cast<int>(std::lround(std::clamp(timeout_s, 0.001, 3600.0) * 1000.0))) {}

ReleaseChecker::~ReleaseChecker() { abandon(); }

void ReleaseChecker::start(bool asked, Done done) {
  const auto& network = network_module();
  if (network.table == nullptr) {
    if (log_ && !said_module_) {
      said_module_ = true;
      log_(network.unavailable("The release check needs Qt Network") + ".", std::string(C_WARN));
    }
    // Reported on a later turn, as an answer would be, and dropped by abandon().
    auto* failed = new QTimer(this);
    failed->setSingleShot(true);
    connect(failed, &QTimer::timeout, this, [failed, asked, done = std::move(done)] {
      failed->deleteLater();
      done(result_from_failure(NO_NETWORK_LIBRARY), asked);
    });
    failed->start(0);
    return;
  }
  if (!requests_) requests_ = network.table->requests();
  release_net::Request request{
      .url = url_,
      .headers = {{"Accept", "application/vnd.github+json"},
                  {"User-Agent", std::string(TOOL_NAME) + "/" + std::string(VERSION)}},
      .timeout_ms = timeout_ms_,
  };
  requests_->get(request, [asked, done = std::move(done)](const release_net::Reply& reply) {
    done(reply.answered ? result_from_answer(reply.status, reply.body) : result_from_failure(reply.failure), asked);
  });
}

void ReleaseChecker::abandon() {
  if (requests_) requests_->abandon();
  for (QTimer* failed : findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    failed->stop();
    failed->deleteLater();
  }
}

int ReleaseChecker::pending() const {
  int n = requests_ ? requests_->pending() : 0;
  for (const QTimer* failed : findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (failed->isActive()) ++n;
  }
  return n;
}

}  // namespace pivotta
