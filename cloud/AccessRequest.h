#pragma once

#include "Documents.h"

#include <QSet>

namespace cloud {

// What a caller asks of the documents, as the access rules see it.
struct AccessRequest {
    enum class Operation { Get, Query, Create, Set, Merge, Delete, DeleteCollection, Count, Increment };
    Operation operation;
    // The document, or the collection for Query, Create, DeleteCollection and Count. A creation under an
    // identifier of the caller's is the whole write of that document (Set) that the store refuses when
    // the document exists.
    Path path;
    const Map* data = nullptr;            // what a write writes
    const Query* query = nullptr;         // the query, for Query
    const ListCount* count = nullptr;     // the count, for Count
    const Increment* increment = nullptr; // the change, for Increment
    // In a step of Database::runTransaction, the documents (Path::text) its earlier steps created; null
    // outside a transaction.
    const QSet<QString>* createdInTransaction = nullptr;
};

// What a caller asks of the stored files, as the access rules see it.
struct FileRequest {
    enum class Operation { Put, Read, Delete, DeleteFolder };
    Operation operation = Operation::Read;
    QString path;
    const QByteArray* bytes = nullptr; // for a put
    // Set when a file is stored at the path: who stored it ("" when the backend does not know).
    std::optional<QString> storedBy;
};

} // namespace cloud
