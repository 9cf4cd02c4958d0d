#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// An HTTP/1.1 server on 127.0.0.1 for tests: one request per connection. The handler gets the socket and
// the request target (path and query as they arrived) and answers with reply(), now or later.
class LocalHttpServer {
public:
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& target)>;

    explicit LocalHttpServer(Handler handler)
        : handler_(std::move(handler)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    // Writes one whole response and closes the connection.
    static void reply(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Failed") + "\r\n";
        head += "Content-Type: " + contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + body);
        socket->disconnectFromHost();
    }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                if (received->contains("\r\n\r\n"))
                    return;
                *received += socket->readAll();
                if (!received->contains("\r\n\r\n"))
                    return;
                handler_(socket, received->left(received->indexOf("\r\n")).split(' ').value(1));
            });
        }
    }

    Handler handler_;
    QTcpServer server_;
};
