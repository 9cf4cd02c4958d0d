#include "records/CommunityPost.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(CommunityPost, RoundTripKeepsEveryFieldInKeyOrder) {
    const CommunityPost post{"country-nigeria-1",
                             "country-nigeria",
                             "Students from Nigeria",
                             "ana@example.com",
                             "Ana A.",
                             "Anyone flying from Lagos?",
                             at(1'700'000'000'000),
                             true,
                             true,
                             3,
                             "Advisor One"};
    const cloud::Map map = stored(post.toMap());
    EXPECT_EQ(keysOf(map), (QStringList{"groupId", "groupLabel", "authorEmail", "authorLabel", "text",
                                        "createdAt", "isHidden", "isPinned", "reportCount", "hiddenBy"}));
    EXPECT_EQ(map["reportCount"].kind(), cloud::Value::Kind::Integer);
    EXPECT_EQ(CommunityPost::fromMap(post.id, map), post);
}

TEST(CommunityPost, EmptyDocumentIsAVisibleStudentPost) {
    FixedNow fixed;
    const CommunityPost expected{"p", "", "", "", "Student", "", fixed.now(), false, false, 0, ""};
    EXPECT_EQ(CommunityPost::fromMap("p", {}), expected);
}

TEST(CommunityPost, WrongKindsFailTheRead) {
    expectRefused([](const cloud::Map& data) { CommunityPost::fromMap("p", data); },
                  {{"text", 1},
                   {"authorLabel", false},
                   {"createdAt", "now"},
                   {"isHidden", "false"},
                   {"isPinned", 0},
                   {"reportCount", 2.0},
                   {"reportCount", "2"},
                   {"hiddenBy", cloud::Map{}}});
}
