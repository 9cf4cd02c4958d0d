#pragma once

#include "cloud/CloudError.h"
#include "cloud/Protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

// Turns the event loop until the condition holds; false when it did not within a generous limit (a
// failure, never a measure of speed).
inline bool turnUntil(const std::function<bool()>& condition) {
    QDeadlineTimer limit(30'000);
    while (!condition()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A raw client of the server's protocol over a real socket: frames go out as given, what comes back is
// kept in order.
class ServerClient {
public:
    explicit ServerClient(quint16 port) {
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& message) { received_.push_back(message); });
        QObject::connect(&socket_, &QWebSocket::connected, [this] { connected_ = true; });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
        socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        // The server may close a connection it refuses as soon as the handshake is done.
        turnUntil([this] { return connected_ || closed_; });
        EXPECT_TRUE(connected_) << "the client did not connect";
    }

    QWebSocket& socket() { return socket_; }

    void sendRaw(const QByteArray& frame) { socket_.sendBinaryMessage(frame); }

    // The next message from the server; empty when the connection closed first.
    QByteArray next() {
        turnUntil([this] { return !received_.empty() || closed_; });
        if (received_.empty())
            return {};
        QByteArray message = received_.front();
        received_.pop_front();
        return message;
    }

    cloud::OpeningAnswer open(std::optional<QByteArray> token = std::nullopt) {
        sendRaw(cloud::encodeOpening(cloud::Opening{cloud::protocolVersion, std::move(token)}));
        const QByteArray answer = next();
        if (answer.isEmpty())
            throw std::runtime_error("the server closed instead of answering the opening: " +
                                     closeReason().toStdString());
        return cloud::decodeOpeningAnswer(answer);
    }

    quint64 nextId() { return ++lastId_; }
    // Identifiers rise within a connection: the next call follows one the test sent by hand.
    void sentId(quint64 id) { lastId_ = std::max(lastId_, id); }

    cloud::Answer call(cloud::Operation operation, cloud::Arguments arguments = {}) {
        sendRaw(cloud::encodeRequest(cloud::Request{nextId(), operation, std::move(arguments), {}}));
        const QByteArray answer = next();
        if (answer.isEmpty())
            throw std::runtime_error("the server closed instead of answering: " +
                                     closeReason().toStdString());
        cloud::Answer decoded = cloud::decodeAnswer(answer);
        EXPECT_EQ(decoded.id, lastId_);
        return decoded;
    }

    // The result, or the refusal thrown as the CloudError it is.
    template <class T> T result(cloud::Operation operation, cloud::Arguments arguments = {}) {
        const cloud::Answer answer = call(operation, std::move(arguments));
        if (const auto* error = std::get_if<cloud::CloudError>(&answer.outcome))
            throw *error;
        return cloud::decodeResult<T>(std::get<cloud::Value>(answer.outcome));
    }

    // "code" of the refusal, "" when the call succeeded.
    QString failureOf(cloud::Operation operation, cloud::Arguments arguments = {}) {
        const cloud::Answer answer = call(operation, std::move(arguments));
        if (const auto* error = std::get_if<cloud::CloudError>(&answer.outcome))
            return error->code();
        return {};
    }

    cloud::Session signIn(const QString& email, const QString& password) {
        return std::get<cloud::Session>(
            result<cloud::SignInOutcome>(cloud::Operation::SignIn, cloud::Credentials{email, password}));
    }

    bool waitClosed() {
        return turnUntil([this] { return closed_; });
    }
    bool isClosed() const { return closed_; }
    int closeCode() const { return int(socket_.closeCode()); }
    QString closeReason() const { return socket_.closeReason(); }

private:
    QWebSocket socket_;
    std::deque<QByteArray> received_;
    bool connected_ = false;
    bool closed_ = false;
    quint64 lastId_ = 0;
};
