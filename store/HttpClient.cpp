#include "HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

#include <QCoro/QCoroNetworkReply>

namespace {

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

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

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
    result.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    return result;
}

NetworkHttpClient::NetworkHttpClient(std::chrono::milliseconds timeout)
    : manager_(std::make_unique<QNetworkAccessManager>())
    , timeout_(timeout) {}

NetworkHttpClient::~NetworkHttpClient() = default;

QCoro::Task<HttpResponse> NetworkHttpClient::get(QUrl url, HttpQuery query) {
    QNetworkRequest request(urlWithQuery(url, query));
    request.setTransferTimeout(int(timeout_.count()));
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager_->get(request));
    co_await qCoro(reply.get()).waitForFinished();

    // Codes below 200 are failures of the connection itself (also one cut mid-body); the others stand
    // for an HTTP status, which the caller judges.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && error < 200)) {
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw HttpError(QStringLiteral("%1 did not answer within %2 seconds.")
                                .arg(url.host())
                                .arg(double(timeout_.count()) / 1000.0)
                                .toStdString());
        throw HttpError(reply->errorString().toStdString());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body =
        decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    co_return response;
}
