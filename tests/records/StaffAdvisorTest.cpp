/*
 * Checks how an advisor is read from a document id and a map. The id is more than a key: it
 * supplies the email when the document has none, and the name when neither name nor displayName
 * has a value. The two times are optional and stay empty when missing, so no test here needs a
 * fixed clock.
 */
#include "records/StaffAdvisor.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(StaffAdvisor, ReadsEveryField) {
    const cloud::Map data{{"email", "advisor.one@velmora.test"},
                          {"name", "Advisor One"},
                          {"displayName", "Ignored"},
                          {"specialty", "Visas"},
                          {"isAvailable", false},
                          {"isOnline", true},
                          {"lastSeenAt", cloud::Timestamp{5'000'000}},
                          {"lastAssignedAt", cloud::Timestamp{9'000}}};
    // The stored email wins over the different id passed below, and name wins over displayName.
    // The times are microseconds in the data and milliseconds here: 5,000,000 becomes 5,000 and
    // 9,000 becomes 9.
    const StaffAdvisor expected{
        "advisor.one@velmora.test", "Advisor One", "Visas", false, true, at(5'000), at(9)};
    EXPECT_EQ(StaffAdvisor::fromMap("doc@velmora.test", data), expected);
}

TEST(StaffAdvisor, EmptyDocumentTakesTheIdentifierAndDefaults) {
    const StaffAdvisor advisor = StaffAdvisor::fromMap("advisor.one@velmora.test", {});
    // The identifier fills two fields: whole as the email, and cut before the @ as the name.
    const StaffAdvisor expected{"advisor.one@velmora.test", "advisor.one", "Admissions", true, false, {}, {}};
    EXPECT_EQ(advisor, expected);
    // A presence write the backend has not stamped yet is no last-seen time.
    EXPECT_FALSE(StaffAdvisor::fromMap("a@b", {{"lastSeenAt", cloud::ServerTimestamp{}}}).lastSeenAt);
}

TEST(StaffAdvisor, NameFallsBackToDisplayNameThenTheAddress) {
    // Only a missing or null value moves on to the next source. An empty name is kept even when
    // displayName is filled, and an empty displayName is kept instead of the address. An
    // identifier without an @ is used whole.
    const std::vector<std::tuple<QString, cloud::Map, QString>> cases = {
        {"advisor.one@velmora.test", {}, "advisor.one"},
        {"advisor.one@velmora.test", {{"name", ""}, {"displayName", "Shown"}}, ""},
        {"advisor.one@velmora.test", {{"name", nullptr}, {"displayName", "Shown"}}, "Shown"},
        {"advisor.one@velmora.test", {{"displayName", ""}}, ""},
        {"no-at-sign", {}, "no-at-sign"},
    };
    for (const auto& [id, data, name] : cases)
        EXPECT_EQ(StaffAdvisor::fromMap(id, data).name, name) << cloud::toText(data).toStdString();
}

TEST(StaffAdvisor, WrongKindsFailTheRead) {
    // displayName stands alone in its row, with no name before it, so the fallback really reads it
    // and has to refuse the wrong kind.
    expectRefused([](const cloud::Map& data) { StaffAdvisor::fromMap("a@b", data); },
                  {{"email", 5},
                   {"name", 1},
                   {"displayName", false},
                   {"specialty", cloud::List{}},
                   {"isOnline", "true"},
                   {"isAvailable", 1},
                   {"lastSeenAt", "yesterday"},
                   {"lastAssignedAt", 3}});
}
