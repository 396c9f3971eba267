#include "app/ui/shell/release_checker.h"

#include <algorithm>
#include <cmath>

#include <QNetworkRequest>
#include <QUrl>

#include "app/core/identity.h"

namespace pivotta {

std::string_view failure_kind(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return "connection refused";
    case QNetworkReply::RemoteHostClosedError:
      return "connection closed";
    case QNetworkReply::HostNotFoundError:
      return "host not found";
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return "timed out";
    case QNetworkReply::SslHandshakeFailedError:
      return "TLS failure";
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
      return "network down";
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
      return "bad redirect";
    default:
      break;
  }
  return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError
             ? "proxy failure"
             : "network error";
}

ReleaseChecker::ReleaseChecker(std::string url, double timeout_s, QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      timeout_ms_(static_cast<int>(std::lround(std::clamp(timeout_s, 0.001, 3600.0) * 1000.0))) {}

ReleaseChecker::~ReleaseChecker() { abandon(); }

void ReleaseChecker::start(bool asked, Done done) {
  QNetworkRequest request(QUrl(QString::fromStdString(url_)));
  request.setRawHeader("Accept", "application/vnd.github+json");
  request.setRawHeader("User-Agent", QByteArray::fromStdString(std::string(TOOL_NAME) + "/" + std::string(VERSION)));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(timeout_ms_);
  QNetworkReply* reply = manager_.get(request);
  connect(reply, &QNetworkReply::finished, this, [reply, asked, done = std::move(done)] {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Failures below the content range got no answer; an answer with an error
    // status is judged by its status.
    const bool answered = status.isValid() && error != QNetworkReply::OperationCanceledError &&
                          (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied);
    const UpdateResult result = answered ? result_from_answer(status.toInt(), reply->readAll().toStdString())
                                         : result_from_failure(failure_kind(error));
    done(result, asked);
  });
}

void ReleaseChecker::abandon() {
  for (QNetworkReply* reply : manager_.findChildren<QNetworkReply*>()) {
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
  }
}

int ReleaseChecker::pending() const {
  int n = 0;
  for (const QNetworkReply* reply : manager_.findChildren<QNetworkReply*>()) {
    if (reply->isRunning()) ++n;
  }
  return n;
}

}  // namespace pivotta
