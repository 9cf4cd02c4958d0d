/*
 * Produces one encoded request per operation for the fuzzer to start from. examples() supplies
 * sample arguments, and main tries them in order for each operation, letting encodeRequest reject
 * those that do not fit, then saves the accepted bytes in a file named after the operation.
 */
#include "cloud/Protocol.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace cloud;

namespace {

// One example of each kind of arguments, with values of every kind where a value goes.
std::vector<Arguments> examples() {
    const Path student{"students", "ana@example.com"};
    const Path messages = student.child("directMessages");
    const Map data{{"name", "Ana"},
                   {"age", 21},
                   {"score", 1.5},
                   {"none", Value()},
                   {"at", Timestamp{1765800000123456}},
                   {"updatedAt", ServerTimestamp{}},
                   {"$key", List{true, Map{{"nested", List{1, "two"}}}}}};
    // The snapshot holds sentAt, the field the query orders by, so the cursor has a value to start
    // after.
    const Query query =
        Query(messages)
            .where("authorEmail", "ana@example.com")
            .where("tags", List{1, "a"})
            .orderBy("sentAt", Direction::Descending)
            .limit(20)
            .startAfter(DocumentSnapshot{messages.child("m1"), true, Map{{"sentAt", Timestamp{5}}}});
    WriteBatch batch;
    batch.set(student, data).merge(student, Map{{"seen", true}}).create(messages.child("m2"), data);
    batch.remove(messages.child("m1"));
    // Order counts, since the first accepted example wins. PathAndData appears twice, with a
    // document path of two segments and a collection path of three, so that either kind can be
    // matched.
    return {
        std::monostate{},
        student,
        messages,
        PathAndData{student, data},
        PathAndData{messages, data},
        query,
        std::vector<Query>{query, Query(Path{"courses"})},
        batch,
        ListCount{Path{"students"}, "bookedEventIds", "event-1"},
        DocumentIncrement{student, Increment{"reportCount", 2, Map{{"updatedAt", ServerTimestamp{}}}}},
        UploadStart{"students/ana@example.com/documents/cv.pdf", 3},
        Credentials{"ana@example.com", "secret"},
        SecondFactorSignIn{"c0ffee", "factor-1", "123456"},
        TotpEnrollment{TotpSecret{"JBSWY3DP"}, "123456", "Phone"},
        QString("students/ana@example.com/documents/cv.pdf"),
        true,
    };
}

} // namespace

// Writes one valid request of each operation into the folder named on the command line, the fuzzer's
// seeds: each takes the first example whose encoding the encoder accepts for it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_request_seeds <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::vector<Arguments> arguments = examples();
    for (Operation operation : operations()) {
        const QByteArray bytes = operation == Operation::PutChunk ? QByteArray("%PDF-1.7") : QByteArray();
        QByteArray seed;
        for (const Arguments& example : arguments) {
            try {
                // A rejected example throws before the assignment, so seed stays empty until one
                // fits. The + 1 turns an operation value of 0 into 1.
                seed = encodeRequest(Request{quint64(operation) + 1, operation, example, bytes});
                break;
            } catch (const CloudError&) {
            }
        }
        QFile file(folder.filePath(operationName(operation)));
        // An operation that no example fits ends the run with code 1 instead of being left out
        // silently. A folder that does not exist fails here as well, since it is not created.
        if (seed.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "write_request_seeds: no seed for %s\n",
                         qPrintable(operationName(operation)));
            return 1;
        }
    }
    return 0;
}
