/*
 * Checks how a job listing is read from a document id and a map: every field filled, an empty
 * document, and values of the wrong kind.
 */
#include "records/JobListing.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(JobListing, ReadsEveryField) {
    const cloud::Map data{{"universityId", "leeds"},   {"title", "Barista"},
                          {"employer", "Cafe"},        {"city", "Leeds"},
                          {"pay", "GBP 11/h"},         {"summary", "Mornings"},
                          {"category", "Hospitality"}, {"schedule", "Part-time"},
                          {"distance", "1 km"},        {"highlights", cloud::List{"Tips"}},
                          {"imageUrl", "https://img"}, {"isPublished", false}};
    const JobListing expected{"job-1",    "leeds",       "Barista",     "Cafe",      "Leeds",
                              "GBP 11/h", "Mornings",    "Hospitality", "Part-time", "1 km",
                              {"Tips"},   "https://img", false};
    EXPECT_EQ(JobListing::fromMap("job-1", data), expected);
}

TEST(JobListing, EmptyDocumentIsPublished) {
    // The expected record keeps its in-memory defaults, so this ties the reader's defaults to
    // those of the struct; changing one side alone fails here.
    JobListing expected;
    expected.id = "j";
    EXPECT_EQ(JobListing::fromMap("j", {}), expected);
    // Pins the default itself to true, which the comparison above would not do, and shows that
    // null counts as missing.
    EXPECT_TRUE(JobListing::fromMap("j", {{"isPublished", nullptr}}).isPublished);
}

TEST(JobListing, WrongKindsFailTheRead) {
    // The number 1 is not taken for true, and a list is refused for one element that is not text.
    expectRefused(
        [](const cloud::Map& data) { JobListing::fromMap("j", data); },
        {{"isPublished", 1}, {"pay", 11}, {"highlights", "Tips"}, {"highlights", cloud::List{true}}});
}
