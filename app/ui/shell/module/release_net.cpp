// The release check's module: its requests on Qt Network.
#include "app/ui/shell/module/release_net.h"

#include <string_view>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace pivotta::release_net {

namespace {

// The short name of a failure that got no answer, as "no connection (...)" shows it.
std::string_view failure_kind(QNetworkReply::NetworkError error) {
  // Related Qt errors share one name here, and an error without a case of its own falls through to
  // the range test below the switch.
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return "connection refused";
    case QNetworkReply::RemoteHostClosedError:
      return "connection closed";
    case QNetworkReply::HostNotFoundError:
      return "host not found";
    case QNetworkReply::TimeoutError:
    // Qt's transfer time-out aborts the reply, which then ends as OperationCanceledError. The
    // aborts made by abandon() never get here, since it disconnects first.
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
  // Qt numbers its proxy errors as one block, 101 to 199, so ProxyAuthenticationRequiredError
  // (105) gives "proxy failure" while UnknownNetworkError (99) gives "network error".
  return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError
             ? "proxy failure"
             : "network error";
}

// Reads the body out of the reply, so it is called once per reply, after it has finished.
Reply reply_of(QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply.error();
  // Failures below the content range got no answer; an answer with an error
  // status is judged by its status.
  Reply out;
  // A 404 comes as ContentNotFoundError (203), past ContentAccessDenied (201), and counts as
  // answered. A 200 whose connection drops midway has a status too, but RemoteHostClosedError (2)
  // makes it a failure.
  out.answered = status.isValid() && error != QNetworkReply::OperationCanceledError &&
                 (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied);
  if (out.answered) {
    out.status = status.toInt();
    out.body = reply.readAll().toStdString();
  } else {
    out.failure = failure_kind(error);
  }
  return out;
}

// Keeps no list of its own: the manager is the parent of each reply it makes, so its children are
// the requests.
class NetworkRequests final : public Requests {
 public:
  // Runs while manager_ still exists, as members go only after this body.
  ~NetworkRequests() override { abandon(); }

  void get(const Request& request, std::function<void(const Reply&)> done) override {
    QNetworkRequest asked(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers) {
      asked.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // A redirect from https to http is refused and ends as "bad redirect".
    asked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Zero, the default of Request, turns Qt's time-out off.
    asked.setTransferTimeout(request.timeout_ms);
    QNetworkReply* reply = manager_.get(asked);
    // With manager_ as the receiver, abandon() can cut this connection.
    QObject::connect(reply, &QNetworkReply::finished, &manager_, [reply, done = std::move(done)] {
      // A reply must not be deleted inside its own signal. The deferred delete leaves it readable
      // for reply_of() below.
      reply->deleteLater();
      done(reply_of(*reply));
    });
  }

  void abandon() override {
    for (QNetworkReply* reply : manager_.findChildren<QNetworkReply*>()) {
      // Comes before abort(), which emits finished at once and would otherwise run `done`.
      QObject::disconnect(reply, nullptr, &manager_, nullptr);
      reply->abort();
      reply->deleteLater();
    }
  }

  int pending() const override {
    int n = 0;
    for (const QNetworkReply* reply : manager_.findChildren<QNetworkReply*>()) {
      // A finished reply stays a child until its deferred delete runs, so it is left out here:
      // with two requests started, the first one's `done` sees one pending.
      if (reply->isRunning()) ++n;
    }
    return n;
  }

 private:
  QNetworkAccessManager manager_;
};

std::unique_ptr<Requests> requests() { return std::make_unique<NetworkRequests>(); }

constexpr Api API{.requests = requests};

}  // namespace

}  // namespace pivotta::release_net

// The version of the build that made this module (see platform/shared_library.cmake).
extern "C" const char* pivotta_release_net_version() { return PIVOTTA_MODULE_VERSION; }

// C linkage keeps the exported name equal to ENTRY. The table is static and stays the module's
// own.
extern "C" const pivotta::release_net::Api* pivotta_release_net() {
  return &pivotta::release_net::API;
}
