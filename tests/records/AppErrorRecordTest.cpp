#include "records/AppErrorRecord.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(AppErrorRecord, RoundTripKeepsEveryFieldInKeyOrder) {
    const AppErrorRecord record{"app-error-1",
                                "Upload failed",
                                "uploadDocumentAndSync",
                                "Warning",
                                "disk full",
                                "#0 main",
                                "ana@example.com",
                                "student",
                                at(1'700'000'000'001),
                                TextMap{{"studentEmail", "ana@example.com"}, {"fileName", "cv.pdf"}}};
    const cloud::Map map = stored(record.toMap());
    EXPECT_EQ(keysOf(map), (QStringList{"title", "source", "severity", "detail", "stackTrace", "actorEmail",
                                        "roleLabel", "occurredAt", "context"}));
    EXPECT_EQ(AppErrorRecord::fromMap(record.id, map), record);
}

TEST(AppErrorRecord, EmptyDocumentReadsAsDefaults) {
    FixedNow fixed;
    const AppErrorRecord record = AppErrorRecord::fromMap("app-error-2", {});
    EXPECT_EQ(record.id, "app-error-2");
    EXPECT_EQ(record.title, "App error");
    EXPECT_EQ(record.source, "unknown");
    EXPECT_EQ(record.severity, "Error");
    EXPECT_EQ(record.roleLabel, "unknown");
    EXPECT_EQ(record.detail + record.stackTrace + record.actorEmail, "");
    EXPECT_TRUE(record.context.isEmpty());
    EXPECT_EQ(record.occurredAt, fixed.now());
}

TEST(AppErrorRecord, ContextValuesReadAsTheirTextForms) {
    const cloud::Map data{
        {"context",
         cloud::Map{{"count", 12}, {"ratio", 2.5}, {"flag", true}, {"gone", nullptr}, {"name", "Ana"}}}};
    const TextMap expected{
        {"count", "12"}, {"ratio", "2.5"}, {"flag", "true"}, {"gone", "null"}, {"name", "Ana"}};
    EXPECT_EQ(AppErrorRecord::fromMap("e", data).context, expected);
}

TEST(AppErrorRecord, WrongKindsFailTheRead) {
    expectRefused([](const cloud::Map& data) { AppErrorRecord::fromMap("e", data); },
                  {{"title", 1},
                   {"stackTrace", false},
                   {"occurredAt", "today"},
                   {"context", cloud::List{"a"}},
                   {"context", "a=b"}});
}
