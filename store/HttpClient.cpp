/*
 * Sends a GET through Qt's network manager and turns the reply into a status with decoded text, or
 * into an HttpError. The coroutine starts the request, then watches it through signal handlers on
 * the reply for foreign redirects, oversized bodies and the deadline. A handler that gives up
 * records its sentence and aborts, which ends the wait. After the wait that sentence is checked
 * first, then connection errors, and only then is the body read.
 */
#include "HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace {

// A charset name that Qt does not know falls through to UTF-8, just like a missing one. Quotes are
// optional: charset="utf-8" and charset=utf-8 both capture utf-8.
QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = charsetPattern.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // JSON replies without a declared character set are UTF-8.
    return QString::fromUtf8(body);
}

// Disconnecting first keeps the reply's late signals from reaching the handlers. Deletion waits
// for the event loop, since the reply may still be inside one of its own signals.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->disconnect();
        reply->deleteLater();
    }
};

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == "https" ? 443 : 80); };
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           port(a) == port(b);
}

QString seconds(std::chrono::milliseconds time) {
    return QString::number(double(time.count()) / 1000.0);
}

} // namespace

QUrl urlWithQuery(const QUrl& url, const HttpQuery& query) {
    if (query.isEmpty())
        return url;
    QByteArray text;
    for (const auto& [name, value] : query) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl result = url;
    // The text is already encoded, hence the strict mode. This replaces any query the address
    // carried, whereas an empty query returns the address untouched.
    result.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    return result;
}

NetworkHttpClient::NetworkHttpClient(std::chrono::milliseconds idleTimeout,
                                     std::chrono::milliseconds deadline)
    : manager_(std::make_unique<QNetworkAccessManager>())
    , idleTimeout_(idleTimeout)
    , deadline_(deadline) {}

NetworkHttpClient::~NetworkHttpClient() = default;

QCoro::Task<HttpResponse> NetworkHttpClient::get(QUrl url, HttpQuery query) {
    const QUrl target = urlWithQuery(url, query);
    QNetworkRequest request(target);
    request.setTransferTimeout(int(idleTimeout_.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager_->get(request));
    QNetworkReply* const pending = reply.get();

    // Why the request was abandoned, when it was.
    auto abandoned = std::make_shared<QString>();
    // The first reason wins, because aborting can itself raise further signals. The handlers hold
    // copies of this lambda, so the text is shared by pointer.
    const auto abandon = [pending, abandoned](QString why) {
        if (abandoned->isEmpty())
            *abandoned = std::move(why);
        pending->abort();
    };
    const QString host = url.host();
    QObject::connect(pending, &QNetworkReply::redirected, pending, [=](const QUrl& next) {
        if (sameOrigin(next, target))
            Q_EMIT pending->redirectAllowed();
        else
            abandon(QStringLiteral("%1 redirected the request to another address.").arg(host));
    });
    // The total is -1 while the size is unannounced, so the received count is checked as well.
    // Exactly 33554432 bytes still pass.
    QObject::connect(pending, &QNetworkReply::downloadProgress, pending, [=](qint64 received, qint64 total) {
        if (received > maximumBodyBytes || total > maximumBodyBytes)
            abandon(
                QStringLiteral("%1 sent more than %2 MB.").arg(host).arg(maximumBodyBytes / (1024 * 1024)));
    });
    // A child of the reply, so it goes when the reply is deleted.
    auto* deadline = new QTimer(pending);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, pending, [=, limit = deadline_] {
        abandon(QStringLiteral("%1 did not finish its answer within %2 seconds.").arg(host, seconds(limit)));
    });
    deadline->start(deadline_);

    co_await qCoro(pending).waitForFinished();

    // Must come before the error checks: an abort leaves OperationCanceledError, which would
    // otherwise be reported as the idle timeout.
    if (!abandoned->isEmpty())
        throw HttpError(abandoned->toStdString());
    // Codes below 200 are failures of the connection itself (also one cut mid-body); the others stand
    // for an HTTP status, which the caller judges.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // A 404 gives error 203 and passes as an answer; a 200 whose connection was cut has a status
    // but an error below 200, and fails.
    if (!status.isValid() || (error != QNetworkReply::NoError && error < 200)) {
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw HttpError(QStringLiteral("%1 did not answer within %2 seconds.")
                                .arg(host, seconds(idleTimeout_))
                                .toStdString());
        throw HttpError(reply->errorString().toStdString());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body =
        decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    co_return response;
}
