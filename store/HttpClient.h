#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

// Query parameters in the order they are sent.
using HttpQuery = QList<std::pair<QString, QString>>;

struct HttpResponse {
    int status = 0;
    // Decoded by the character set the reply declares, else as UTF-8.
    QString body;
};

// No HTTP status arrived: the connection failed, was refused or timed out.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The HTTP service of the application, injectable so tests and other platforms can bring their own.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // A GET of url with the query appended, every name and value percent-encoded except the RFC 3986
    // unreserved characters (so "+" and "&" inside a value arrive as themselves), and no extra headers.
    // Any status completes the task, error statuses included; only a missing reply fails, with HttpError.
    // The client must outlive the task.
    virtual QCoro::Task<HttpResponse> get(QUrl url, HttpQuery query) = 0;
};

// Percent-encodes the query into url's query part; used by every client so all send the same request.
QUrl urlWithQuery(const QUrl& url, const HttpQuery& query);

// The client over QNetworkAccessManager, for the thread that creates it.
class NetworkHttpClient : public HttpClient {
public:
    // A request that receives nothing for the given time is abandoned, so a silent server cannot keep
    // a page waiting for ever.
    explicit NetworkHttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~NetworkHttpClient() override;

    QCoro::Task<HttpResponse> get(QUrl url, HttpQuery query) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::chrono::milliseconds timeout_;
};
