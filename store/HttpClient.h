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

// The client over QNetworkAccessManager, for the thread that creates it. Outside servers are held to
// limits: a request that receives nothing for the idle timeout, or has not finished by its deadline
// (a server sending a byte now and then), is abandoned; a body over maximumBodyBytes is refused as soon
// as it is announced or reached; a redirect is followed only to the same scheme, host and port. Each of
// these fails with HttpError and its own sentence.
class NetworkHttpClient : public HttpClient {
public:
    static constexpr qint64 maximumBodyBytes = 32 * 1024 * 1024;

    explicit NetworkHttpClient(std::chrono::milliseconds idleTimeout = std::chrono::seconds(30),
                               std::chrono::milliseconds deadline = std::chrono::seconds(30));
    ~NetworkHttpClient() override;

    QCoro::Task<HttpResponse> get(QUrl url, HttpQuery query) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::chrono::milliseconds idleTimeout_;
    std::chrono::milliseconds deadline_;
};
