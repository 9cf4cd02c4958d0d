#pragma once

#include "ServerClient.h"

#include "PostgresTestDatabase.h"
#include "TempDataDir.h"

#include "cloud/Accounts.h"
#include "postgres/PostgresEngine.h"
#include "server/Server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace server_test {

const QString password = QStringLiteral("correct horse 7");
const QString ana = QStringLiteral("ana@example.com");
const QString bo = QStringLiteral("bo@example.com");
const QString staffMember = QStringLiteral("sam@velmora.example");

const cloud::Path anaDocument{"students", ana};
const cloud::Path boDocument{"students", bo};

// A server of the test's own on a free loopback port, over a database of its own, with the accounts
// made past registration as velmora-admin makes them.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        startServer();
        provision(ana, false);
        provision(bo, false);
        provision(staffMember, true);
    }

    // A server on the port (0: a free one), in place of the one running.
    void startServer(quint16 port = 0) {
        cloud::Settings settings = dataDir.settings();
        settings.set("server/database", database.connectionString());
        settings.set("server/port", QString::number(port));
        settings.set("server/download_port", "0");
        settings.set("server/database_connections", "3");
        configure(settings);
        server.reset();
        server = std::make_unique<server::Server>(settings);
        server->listen();
    }

    // The settings of a server that differs from the others.
    virtual void configure(cloud::Settings&) {}

    void provision(const QString& email, bool staff) {
        owner.call([&](postgres::PostgresRows& rows) {
            cloud::Accounts::create(rows, email, password, staff, QString());
        });
    }

    // A client that opened its connection, signed in when given an address.
    std::unique_ptr<ServerClient> client(const QString& email = {}) {
        auto made = std::make_unique<ServerClient>(server->port());
        made->open();
        if (!email.isEmpty())
            made->signIn(email, password);
        return made;
    }

    cloud::DocumentSnapshot stored(const cloud::Path& document) {
        return owner.call([&](postgres::PostgresRows& rows) { return rows.get(document); });
    }

    PostgresTestDatabase database;
    TempDataDir dataDir;
    postgres::PostgresEngine owner{database.connectionString()};
    std::unique_ptr<server::Server> server;
};

// A self-signed certificate for 127.0.0.1 and its key (mode 0600) in the folder, for a server with TLS.
struct TlsFiles {
    QString certificate;
    QString key;
};
inline TlsFiles selfSignedCertificate(const QTemporaryDir& folder) {
    const TlsFiles files{folder.filePath("certificate.pem"), folder.filePath("key.pem")};
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", files.key, "-out", files.certificate, "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_TRUE(openssl.waitForFinished(60'000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile::setPermissions(files.key, QFile::ReadOwner | QFile::WriteOwner);
    return files;
}

} // namespace server_test
