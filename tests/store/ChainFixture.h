#pragma once

#include "StoreFixture.h"

#include "cloud/AccessRules.h"
#include "cloud/Clock.h"
#include "cloud/CloudError.h"

#include <QStringList>

#include <functional>
#include <mutex>

// A store on a checked data folder under a fixed clock, with a journal of every write it asks of the
// backend, in order: "<operation> <collection path>" for documents (the student document is
// "merge students"), "<operation> <file path>" for files. The access rules still decide each call.
class ChainFixture : public StoreFixture {
protected:
    static constexpr const char* student = "ann@example.com";
    static constexpr const char* staff = "lee@velmora.example";

    ChainFixture() {
        backend->database().setAccessCheck([this] {
            return cloud::AccessCheck([this, who = backend->principal()](const cloud::AccessRequest& request,
                                                                         cloud::DocumentRows& rows) {
                cloud::checkByRules(who, request, rows);
                record(request);
            });
        });
        backend->storage().setAccessCheck([this] {
            const cloud::Principal who = backend->principal();
            return cloud::EmbeddedStorage::Caller{who.email, [this, who](const cloud::FileRequest& request) {
                                                      fileRules.checkFile(who, request);
                                                      record(request);
                                                  }};
        });
    }

    void signInStudent(const QString& name = QStringLiteral("Ann Lee")) {
        provision(student);
        signIn(student);
        store->studentByEmail(student)->name = name;
    }
    void signInStaff() {
        provision(staff, true, QStringLiteral("Lee Park"));
        signIn(staff);
    }

    // The writes asked for since the last call.
    QStringList takeWrites() {
        std::lock_guard lock(journalMutex);
        QStringList writes = journal;
        journal.clear();
        return writes;
    }

    // Every document of a collection, past the access rules.
    std::vector<cloud::DocumentSnapshot> documents(const cloud::Path& collection) {
        return owner().query(cloud::Query(collection));
    }
    qsizetype count(const cloud::Path& collection) { return qsizetype(owner().count(collection)); }
    cloud::Map studentDocument() { return stored(cloud::Path{"students", student}).data; }

    // The sentence an operation fails with ("" when it succeeds).
    template <class T> QString failure(QCoro::Task<T>&& task) {
        try {
            await(std::move(task));
        } catch (const cloud::CloudError& error) {
            return error.code();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

    void failWrite(int n) { owner().failNthWrite(n); }

    static qint64 nextStartMicros() {
        // Each test starts a day after the one before, and after any other time the tests of this program
        // use (identifiers never repeat within a process, so they move on past the latest one).
        static qint64 start =
            3'471'336'000'000'000; // 2080-01-01 12:00 UTC, before the error-capture tests' 2100
        return start += 86'400'000'000;
    }

    const qint64 startMicros = nextStartMicros();
    cloud::FixedClock clock{startMicros};
    cloud::ScopedClock scopedClock{clock};
    QDateTime now() const { return cloud::toDateTime(cloud::Timestamp{startMicros}); }
    QStringList journal;
    // The data of every document added with a generated identifier (the request queues), in order.
    std::vector<std::pair<QString, cloud::Map>> added;

private:
    // The rules, and so the journal, run on the backend's worker.
    std::mutex journalMutex;

    // Asked on the worker while the test waits for the call.
    void record(const cloud::FileRequest& request) {
        std::lock_guard lock(journalMutex);
        static const char* names[] = {"put", "read", "delete", "delete folder"};
        if (request.operation != cloud::FileRequest::Operation::Read)
            journal.append(QString::fromLatin1(names[int(request.operation)]) + u' ' + request.path);
    }

    void record(const cloud::AccessRequest& request) {
        std::lock_guard lock(journalMutex);
        using Operation = cloud::AccessRequest::Operation;
        static const char* names[] = {
            "get", "query", "add", "set", "merge", "delete", "delete collection", "count", "increment"};
        if (request.operation == Operation::Get || request.operation == Operation::Query ||
            request.operation == Operation::Count)
            return;
        const cloud::Path& path = request.path;
        const bool document =
            request.operation != Operation::Create && request.operation != Operation::DeleteCollection;
        const QString where = document ? path.parent().text() : path.text();
        journal.append(QString::fromLatin1(names[int(request.operation)]) + u' ' + where);
        if (request.operation == Operation::Create && request.data)
            added.emplace_back(where, *request.data);
    }

    // The file rules read nothing but the request.
    cloud::AccessRules fileRules{{}};
};
