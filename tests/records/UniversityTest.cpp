/*
 * Describes how catalogue universities are read from loosely typed documents and how their course
 * lists are copied. Unlike a strict reader, this one turns values into trimmed text, settles the
 * country group, and fills a blank destination from the country when that group is the United
 * Kingdom. Courses live outside the map form, so a round trip does not carry them. The last test
 * walks one chain of copies, where each step depends on the changes made before it.
 */
#include "records/University.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(University, RoundTripKeepsEveryFieldInKeyOrderButNotTheCourses) {
    // The destination is Scotland although the country alone would give England, so the round trip
    // also proves that a stored destination is not replaced. The flag is false because true is the
    // default.
    University university{"leeds",
                          "United Kingdom",
                          "University of Leeds",
                          "Leeds",
                          "United Kingdom",
                          "Scotland",
                          "Russell Group",
                          "Halls",
                          "Campus jobs",
                          "CAS support",
                          {},
                          "https://img/leeds.png",
                          false};
    const cloud::Map map = stored(university.toMap());
    EXPECT_EQ(keysOf(map),
              (QStringList{"countryGroup", "name", "city", "country", "destination", "description",
                           "accommodation", "jobs", "visaSupport", "imageUrl", "isPublished"}));
    // Equality holds only because the course list is still empty at this point; the map has no
    // place for courses.
    EXPECT_EQ(University::fromMap(university.id, map), university);

    university.courses.push_back(Course::fromMap({{"name", "LLB Law"}}));
    // Adding a course leaves the map unchanged, so whoever saves a university this way has to
    // store its courses separately.
    EXPECT_EQ(university.toMap(), map);
}

TEST(University, EmptyDocumentIsAPublishedEnglishUniversity) {
    // The group falls back first, and the blank destination then becomes England because no
    // country names another part of the United Kingdom.
    const University expected{"u", "United Kingdom", "", "", "", "England", "", "", "", "", {}, "", true};
    EXPECT_EQ(University::fromMap("u", {}), expected);
}

TEST(University, TextKeysTakeAnyValueTrimmed) {
    // None of these kinds throws. Numbers and booleans become their text, null and blanks become
    // empty, and outer blanks are cut off.
    const cloud::Map data{
        {"name", 42},      {"city", "   "},          {"description", "  Old campus "}, {"jobs", true},
        {"imageUrl", 2.5}, {"visaSupport", nullptr}, {"country", cloud::List{"UK"}}};
    const University university = University::fromMap("u", data);
    EXPECT_EQ(university.name, "42");
    EXPECT_EQ(university.city, "");
    EXPECT_EQ(university.description, "Old campus");
    EXPECT_EQ(university.jobs, "true");
    EXPECT_EQ(university.imageUrl, "2.5");
    EXPECT_EQ(university.visaSupport, "");
    // A list is kept as its JSON text, not unpacked to its first entry.
    EXPECT_EQ(university.country, "[\"UK\"]");
}

TEST(University, CountryGroupIsNormalisedButNeverInferred) {
    // Case and outer blanks are ignored, and known variants map to one name, such as "BRITAIN" to
    // United Kingdom. The last row has Canada as country but no group, and still gets the default,
    // because the group depends on its own key alone.
    const std::vector<std::pair<cloud::Map, QString>> cases = {
        {{{"countryGroup", "uk"}}, "United Kingdom"},
        {{{"countryGroup", " Great Britain "}}, "United Kingdom"},
        {{{"countryGroup", "BRITAIN"}}, "United Kingdom"},
        {{{"countryGroup", "Republic of Ireland"}}, "Ireland"},
        {{{"countryGroup", "canada"}}, "Canada"},
        {{{"countryGroup", "Australia"}}, "Australia"},
        {{{"countryGroup", "New Zealand"}}, "New Zealand"},
        {{{"countryGroup", "  "}}, "United Kingdom"},
        {{{"country", "Canada"}, {"destination", "Ontario"}}, "United Kingdom"},
    };
    for (const auto& [data, group] : cases)
        EXPECT_EQ(University::fromMap("u", data).countryGroup, group) << cloud::toText(data).toStdString();
}

TEST(University, BlankUkDestinationComesFromTheCountry) {
    // The rows without a group count as United Kingdom, which is what allows the destination to be
    // derived. The nation is found inside the text, so "Scotland, UK" gives Scotland, and anything
    // unrecognised gives England. A stored destination wins after trimming. For the groups Canada
    // and Ireland the destination stays empty, even when the country is Northern Ireland.
    const std::vector<std::pair<cloud::Map, QString>> cases = {
        {{{"country", "Scotland, UK"}}, "Scotland"},
        {{{"country", " WALES "}}, "Wales"},
        {{{"country", "Northern Ireland"}}, "Northern Ireland"},
        {{{"country", "United Kingdom"}}, "England"},
        {{{"country", "Scotland"}, {"destination", " Highlands "}}, "Highlands"},
        {{{"countryGroup", "Canada"}, {"country", "Canada"}}, ""},
        {{{"countryGroup", "Ireland"}, {"country", "Northern Ireland"}}, ""},
    };
    for (const auto& [data, destination] : cases)
        EXPECT_EQ(University::fromMap("u", data).destination, destination)
            << cloud::toText(data).toStdString();
}

TEST(University, PublishedFlagUnderstandsBooleansNumbersAndWords) {
    // Only a false, a zero or one of a few words hides a university, with case and outer blanks
    // ignored. Everything else publishes it, including a negative number, an unknown word such as
    // "maybe", an empty text, null, and kinds that make no sense as a flag.
    const std::vector<std::pair<cloud::Value, bool>> cases = {
        {true, true},
        {false, false},
        {0, false},
        {0.0, false},
        {2.5, true},
        {-1, true},
        {"Draft", false},
        {" no ", false},
        {"FALSE", false},
        {"0", false},
        {"YES", true},
        {"published", true},
        {"1", true},
        {"maybe", true},
        {"", true},
        {cloud::Value(), true},
        {cloud::List{}, true},
        {cloud::Timestamp{1}, true},
    };
    for (const auto& [stored, published] : cases)
        EXPECT_EQ(University::fromMap("u", {{"isPublished", stored}}).isPublished, published)
            << cloud::toText(stored).toStdString();
    EXPECT_TRUE(University::fromMap("u", {}).isPublished);
}

// A catalogue copy shares its course lists; a change to one copy never shows in the other.
TEST(CourseList, CopiesShareTheCoursesUntilOneOfThemChanges) {
    const Course law = Course::fromMap({{"name", "Law"}});
    const Course art = Course::fromMap({{"name", "Art"}});
    University held;
    held.courses = {law};
    University copy = held;
    // Copying the university must not copy its courses. This check has to come before any change,
    // since the first change ends the sharing.
    EXPECT_TRUE(copy.courses.sharesWith(held.courses));

    // The copy takes its own storage before adding, so the held list keeps one course while the
    // copy has two.
    copy.courses.push_back(art);
    EXPECT_FALSE(copy.courses.sharesWith(held.courses));
    EXPECT_EQ(held.courses, CourseList({law}));
    EXPECT_EQ(copy.courses, CourseList({law, art}));

    University replaced = copy;
    // Replacing a single element must separate the lists too. If it wrote into shared storage, the
    // course at index 1 of the copy would become law as well.
    replaced.courses.set(1, law);
    EXPECT_EQ(copy.courses[1], art);
    EXPECT_EQ(replaced.courses, CourseList({law, law}));

    // Empties one list only; the copy it came from still has both courses.
    replaced.courses.clear();
    EXPECT_TRUE(replaced.courses.empty());
    EXPECT_EQ(copy.courses.size(), 2u);
    // Equal lists are equal whether or not they share.
    EXPECT_EQ(CourseList({law, art}), copy.courses);
    // The index has to exist already: after the clear above there is no element 0, so set throws
    // and does not grow the list.
    EXPECT_THROW(replaced.courses.set(0, law), std::out_of_range);
}
