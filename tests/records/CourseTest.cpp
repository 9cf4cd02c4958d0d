/*
 * Checks the map form of a course in both directions, the choice between several source address
 * keys, and the slug derived from the name. The round trip goes through the stored document form,
 * so it covers the encoding as well as toMap and fromMap. A course carries no id: fromMap takes
 * the map alone.
 */
#include "records/University.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(Course, RoundTripKeepsEveryFieldInKeyOrder) {
    const Course course{"LLB Law",
                        "Undergraduate",
                        "3 years",
                        "GBP 22,800",
                        "Core law",
                        {"Law", "Russell Group"},
                        "https://leeds.ac.uk/llb",
                        "September",
                        "Main",
                        "AAA",
                        "IELTS 7.0",
                        {"Passport", "CV"}};
    const cloud::Map map = stored(course.toMap());
    // Compared as an ordered list, so moving a key in the written map fails the test even when the
    // values still read back equal.
    EXPECT_EQ(keysOf(map),
              (QStringList{"name", "level", "duration", "fee", "summary", "tags", "sourceUrl", "intake",
                           "campus", "academicRequirements", "englishRequirements", "documentsRequired"}));
    EXPECT_EQ(Course::fromMap(map), course);
}

TEST(Course, EmptyDocumentIsEmpty) {
    EXPECT_EQ(Course::fromMap({}), Course{});
}

TEST(Course, SourceUrlIsTheFirstKeyHoldingAValue) {
    // Only a missing or null key passes the choice on. An empty sourceUrl is a value, so it wins
    // over a filled url and gives an empty address. courseUrl comes before course_url, which comes
    // before url.
    const std::vector<std::pair<cloud::Map, QString>> cases = {
        {{{"course_url", "https://a"}, {"url", "https://b"}}, "https://a"},
        {{{"sourceUrl", ""}, {"url", "https://b"}}, ""},
        {{{"sourceUrl", nullptr}, {"source_url", "https://s"}}, "https://s"},
        {{{"courseUrl", "https://c"}, {"course_url", "https://d"}}, "https://c"},
        {{{"url", "https://u"}}, "https://u"},
        {{}, ""},
    };
    for (const auto& [data, url] : cases)
        EXPECT_EQ(Course::fromMap(data).sourceUrl, url) << cloud::toText(data).toStdString();
}

TEST(Course, SlugKeepsTheDashesAtItsEnds) {
    // The name is lower-cased and each run of characters outside a-z and 0-9 becomes one dash. In
    // "Café Studies 2" the é and the space form one run, giving "caf-studies-2"; the closing
    // bracket of "(Online)" leaves a dash at the end.
    const std::vector<std::pair<QString, QString>> cases = {
        {"BSc (Hons) Computer Science", "bsc-hons-computer-science"},
        {"Data Science (Online)", "data-science-online-"},
        {"Data Science", "data-science"},
        {"data-science", "data-science"},
        {" MSc AI", "-msc-ai"},
        {"Café Studies 2", "caf-studies-2"},
        {"", ""},
    };
    for (const auto& [name, slug] : cases) {
        Course course;
        course.name = name;
        EXPECT_EQ(course.slug(), slug) << name.toStdString();
    }
}

TEST(Course, WrongKindsFailTheRead) {
    // tags appears twice because a plain text and a list holding one number must both fail. A bad
    // url is reported under its own key, not as sourceUrl.
    expectRefused([](const cloud::Map& data) { Course::fromMap(data); },
                  {{"fee", 22800},
                   {"tags", "Law"},
                   {"tags", cloud::List{"Law", 3}},
                   {"url", 5},
                   {"documentsRequired", cloud::List{cloud::Map{}}},
                   {"campus", true}});
}
