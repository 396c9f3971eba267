#pragma once
// The release check's request: one GET of the code host's latest-release
// resource, with the two headers the host asks for, redirects followed and a
// time-out on every wait for the connection and for data. The request runs
// asynchronously on Qt's network access: nothing waits, and the answer (or the
// failure) comes back as one UpdateResult on the GUI thread. A check that is
// abandoned, or whose checker is gone, reports nothing.
//
// GUI thread only. Time: Qt's transfer time-out, on real time.

#include <functional>
#include <string>
#include <string_view>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>

#include "app/core/release_check.h"

namespace pivotta {

// The short name of a failure that got no answer, as "no connection (...)" shows it.
std::string_view failure_kind(QNetworkReply::NetworkError error);

class ReleaseChecker final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const UpdateResult& result, bool asked)>;

  // Asks `url`, waiting at most `timeout_s` seconds for the connection and for
  // each piece of the answer.
  ReleaseChecker(std::string url, double timeout_s, QObject* parent = nullptr);
  ~ReleaseChecker() override;

  // Starts one check and returns at once; `done` runs once when it has ended.
  // Two checks at once each end on their own.
  void start(bool asked, Done done);
  // Every check under way is dropped and reports nothing.
  void abandon();
  // Checks under way.
  int pending() const;

 private:
  std::string url_;
  int timeout_ms_;
  QNetworkAccessManager manager_;
};

}  // namespace pivotta
