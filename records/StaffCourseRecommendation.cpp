/*
 * Converts a course recommendation between its struct and its stored map, using the same eight
 * keys both ways.
 */
#include "StaffCourseRecommendation.h"

#include "MapReader.h"

namespace records {

// A missing createdAt becomes the time of reading, so reading an empty map does not give the same
// record as default construction, which leaves the date unset.
StaffCourseRecommendation StaffCourseRecommendation::fromMap(const cloud::Map& data) {
    StaffCourseRecommendation recommendation;
    recommendation.universityId = readText(data, "universityId");
    recommendation.universityName = readText(data, "universityName");
    recommendation.courseSlug = readText(data, "courseSlug");
    recommendation.courseName = readText(data, "courseName");
    recommendation.recommendedByEmail = readText(data, "recommendedByEmail");
    // The header repeats this text as the member's initializer; change both together, or read and
    // newly made records will differ.
    recommendation.recommendedByName = readText(data, "recommendedByName", QStringLiteral("Velmora staff"));
    recommendation.note = readText(data, "note");
    recommendation.createdAt = readDate(data, "createdAt");
    return recommendation;
}

// Empty texts are written too, and on reading they stay empty: an empty recommendedByName does not
// turn into the default.
cloud::Map StaffCourseRecommendation::toMap() const {
    return cloud::Map{
        {"universityId", universityId},
        {"universityName", universityName},
        {"courseSlug", courseSlug},
        {"courseName", courseName},
        {"recommendedByEmail", recommendedByEmail},
        {"recommendedByName", recommendedByName},
        {"note", note},
        {"createdAt", timestampValue(createdAt)},
    };
}

} // namespace records
