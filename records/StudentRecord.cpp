/*
 * Builds a student's record from the five sign-up values and rates how complete its profile is.
 * The score is worked out from the current fields on each call and stored nowhere, so it cannot go
 * stale.
 */
#include "StudentRecord.h"

#include <algorithm>

namespace records {

OrderedMap<bool> defaultArrivalChecklistStatus() {
    return {
        {"Secure your accommodation plan", false},
        {"Book travel to the UK", false},
        {"Set up your UK SIM and mobile data", false},
        {"Register with a GP", false},
        {"Open a UK bank account", false},
        {"Apply for your local travel card or railcard", false},
        {"Prepare right-to-work or NI number guidance", false},
    };
}

StudentRecord::StudentRecord(QString name, QString email, QString phone, QString countryOfOrigin,
                             QString intake)
    : name(std::move(name))
    , email(std::move(email))
    , phone(std::move(phone))
    , countryOfOrigin(std::move(countryOfOrigin))
    , intake(std::move(intake)) {}

int StudentRecord::completionScore() const {
    // Text made of spaces alone counts as not filled in. A record with a phone, a city and one
    // shortlisted university, still in "Discovery", scores 10 + 10 + 20 = 40.
    const auto filled = [](const QString& text) { return !text.trimmed().isEmpty(); };
    int score = 0;
    score += filled(phone) ? 10 : 0;
    score += filled(currentCity) ? 10 : 0;
    score += filled(studyInterest) ? 10 : 0;
    score += filled(budgetRange) ? 10 : 0;
    score += shortlistedUniversityIds.isEmpty() ? 0 : 20;
    score += selectedCourseByUniversity.isEmpty() ? 0 : 10;
    score += uploadedDocuments.isEmpty() ? 0 : 20;
    // Any stage other than the exact word "Discovery" earns the points, an empty one included.
    score += applicationStage != QLatin1String("Discovery") ? 10 : 0;
    score += applicationCases.isEmpty() ? 0 : 10;
    score += budgetPlanner.hasAnyData() ? 10 : 0;
    // The points add up to 120.
    return std::min(score, 100);
}

} // namespace records
