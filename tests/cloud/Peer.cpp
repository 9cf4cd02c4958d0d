// A second process on a data folder: "peer DIR set COLLECTION ID JSON", "peer DIR get COLLECTION ID",
// "peer DIR signin EMAIL PASSWORD [CODE]" (prints "ok" or the failure's code; with CODE the second
// factor's challenge is answered with it), "peer DIR create COLLECTION PREFIX COUNT MICROS" (creates
// COUNT documents under identifiers of cloud::Ids with the clock standing at MICROS, and prints the
// identifiers written, one a line), or "peer DIR window": a window that prints who it starts signed in
// as (an address or "nobody"), then answers one line for each command line on its input: "signin EMAIL
// PASSWORD", "signout", "check" (a call that checks the sign-in), "user"; "quit" ends it.
#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedBackend.h"
#include "cloud/EmbeddedOwner.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <iostream>
#include <memory>

namespace {

QCoro::Task<QString> signIn(cloud::Auth& auth, QString email, QString password, QString code) {
    std::shared_ptr<cloud::MultiFactorError> challenge;
    try {
        co_await auth.signInWithEmailAndPassword(email, password);
        co_return QStringLiteral("ok");
    } catch (const cloud::MultiFactorError& e) {
        if (code.isEmpty())
            co_return e.code();
        challenge = std::make_shared<cloud::MultiFactorError>(e);
    } catch (const cloud::CloudError& e) {
        co_return e.code();
    }
    try {
        cloud::MultiFactorResolver& resolver = challenge->resolver();
        co_await resolver.resolveSignIn(resolver.hints().front().uid, code);
    } catch (const cloud::CloudError& e) {
        co_return e.code();
    }
    co_return QStringLiteral("ok");
}

template <class T> QCoro::Task<QString> outcome(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (const cloud::CloudError& e) {
        co_return e.code();
    }
    co_return QStringLiteral("ok");
}

QString userOf(const cloud::Auth& auth) {
    return auth.currentUser() ? auth.currentUser()->email : QStringLiteral("nobody");
}

void window(cloud::Auth& auth) {
    std::cout << userOf(auth).toStdString() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        const QString command = words.value(0);
        QString answer = QStringLiteral("unknown");
        if (command == "quit")
            return;
        if (command == "signin" && words.size() == 3)
            answer = QCoro::waitFor(signIn(auth, words[1], words[2], QString()));
        else if (command == "signout")
            answer = QCoro::waitFor(outcome(auth.signOut()));
        else if (command == "check")
            answer = QCoro::waitFor(outcome(auth.idTokenResult()));
        else if (command == "user")
            answer = userOf(auth);
        std::cout << answer.toStdString() << std::endl;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 && args.value(2) != "window")
        return 2;
    cloud::Settings settings = cloud::Settings::defaults();
    settings.set("data_dir", args[1]);
    try {
        if (args[2] == "create" && args.size() == 7) {
            cloud::FixedClock clock(args[6].toLongLong());
            cloud::ScopedClock installed(clock);
            auto backend = cloud::EmbeddedBackend::openUnchecked(settings);
            for (int i = 0; i < args[5].toInt(); ++i) {
                const cloud::Path document{args[3], cloud::Ids::millisId(args[4])};
                const cloud::Map data{{"pid", qint64(QCoreApplication::applicationPid())}, {"n", i}};
                std::cout << QCoro::waitFor(backend->database().createUnderNewId(document, data)).toStdString()
                          << "\n";
            }
            return 0;
        }
        auto backend = cloud::EmbeddedBackend::open(settings);
        if (args[2] == "window") {
            window(backend->auth());
            return 0;
        }
        if (args[2] == "signin") {
            std::cout
                << QCoro::waitFor(signIn(backend->auth(), args[3], args[4], args.value(5))).toStdString()
                << "\n";
            return 0;
        }
        const cloud::Path doc{args[3], args[4]};
        cloud::EmbeddedOwner owner(*backend);
        if (args[2] == "set" && args.size() == 6) {
            cloud::WriteBatch batch;
            batch.set(doc, cloud::decodeDocument(args[5].toUtf8()));
            owner.write(batch);
        } else if (args[2] == "get") {
            const cloud::DocumentSnapshot snapshot = owner.read(doc);
            std::cout << (snapshot.exists ? cloud::encodeDocument(snapshot.data).toStdString() : "missing") << "\n";
        } else {
            return 2;
        }
    } catch (const cloud::CloudError& e) {
        std::cerr << e.code().toStdString() << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
