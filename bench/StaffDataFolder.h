/*
 * Writes a fixed set of student documents and their sub-collections in one commit while the folder
 * is being constructed. The data functions derive each document from its index and from a constant
 * base time, so each run stores the same content. A benchmark then signs in through the inherited
 * backend and opens its own store on it.
 */
#pragma once

// The staff benchmarks' data folder: 1,000 students, each with 10 documents in each of the five
// sub-collections the staff student load reads, and one staff account, on a real, access-checked
// data folder.

#include "BenchSupport.h"

namespace staffbench {

// Together with the five sub-collections these make 51,000 documents, 1,000 students and 50,000
// below them. The load benchmark checks its result against both constants.
inline constexpr int studentCount = 1000;
inline constexpr int documentsPerSubcollection = 10;

// Counts in microseconds from a fixed base, so at(3) lies 3,000,000 units after at(0). The cast
// comes before the multiplication because an int product would overflow from 2,148 seconds on.
inline cloud::Timestamp at(int seconds) {
    return cloud::Timestamp{1'750'000'000'000'000 + qint64(seconds) * 1'000'000};
}

// The caller passes the same email that it uses as the document id, so the field and the path
// agree. Update u of student i is stamped i + u seconds after the base.
inline cloud::Map studentData(const QString& email, int i) {
    cloud::List updates;
    for (int u = 0; u < 3; ++u)
        updates.emplace_back(cloud::Map{{"id", QStringLiteral("live-update-%1").arg(u)},
                                        {"title", "Application updated"},
                                        {"detail", "Your application moved to the next stage."},
                                        {"timestamp", at(i + u)},
                                        {"isRead", false}});
    return cloud::Map{
        {"name", QStringLiteral("Student %1").arg(i)},
        {"email", email},
        {"phone", "+44 7000 000000"},
        {"countryOfOrigin", "Kenya"},
        {"currentCity", "Nairobi"},
        {"studyInterest", "Computer Science"},
        {"intake", "September"},
        {"acceptedPolicies", true},
        {"applicationStage", "Applying"},
        {"notificationPreferences", cloud::Map{{"emailEnabled", true}, {"pushEnabled", false}}},
        {"role", "student"},
        {"shortlistedUniversityIds", cloud::List{"u-1", "u-2", "u-3"}},
        {"selectedCourseByUniversity", cloud::Map{{"u-1", "computer-science-bsc"}}},
        {"uploadedDocuments", cloud::Map{{"Passport", "passport.pdf"}}},
        {"liveUpdates", updates},
        {"arrivalChecklist", cloud::Map{{"Book travel to the UK", true}}},
        {"updatedAt", at(i)},
    };
}

// Compares the name by its text, since sub is a plain C string. The time field differs by kind
// (createdAt, uploadedAt or occurredAt), and the raw queries of the load benchmark sort by these
// names. A name that matches none of the tests gets the contact-log fields, so a new
// sub-collection needs its own branch.
inline cloud::Map subcollectionData(const char* sub, int n) {
    const cloud::Timestamp time = at(n);
    const QString text =
        QStringLiteral("Message %1 about the application and the documents still needed.").arg(n);
    if (qstrcmp(sub, "chats") == 0)
        return cloud::Map{{"sender", "student"}, {"text", text}, {"createdAt", time}};
    if (qstrcmp(sub, "directMessages") == 0)
        return cloud::Map{{"senderEmail", "student@student.example"},
                          {"senderName", "Student"},
                          {"text", text},
                          {"createdAt", time},
                          {"fromStaff", n % 2 == 0}};
    if (qstrcmp(sub, "staffDocuments") == 0)
        return cloud::Map{{"title", "Offer letter"},
                          {"fileName", QStringLiteral("offer-%1.pdf").arg(n)},
                          {"uploadedBy", bench::staffEmail},
                          {"uploadedAt", time}};
    if (qstrcmp(sub, "staffNotes") == 0)
        return cloud::Map{
            {"authorEmail", bench::staffEmail}, {"authorName", "Bench"}, {"note", text}, {"createdAt", time}};
    return cloud::Map{{"channel", "Email"},
                      {"direction", "Outbound"},
                      {"summary", text},
                      {"bench::staffEmail", bench::staffEmail},
                      {"occurredAt", time}};
}

// Builds the folder once and keeps its backend open; nobody is signed in.
class StaffDataFolder : public bench::BenchDataFolder {
public:
    StaffDataFolder() {
        cloud::WriteBatch batch;
        // The load benchmark's raw queries list the same five names; a change here has to be made
        // there too.
        const char* subs[] = {"chats", "directMessages", "staffDocuments", "staffNotes", "communicationLog"};
        for (int i = 0; i < studentCount; ++i) {
            const QString email = QStringLiteral("student%1@student.example").arg(i, 4, 10, QLatin1Char('0'));
            batch.set(cloud::Path{"students", email}, studentData(email, i));
            for (const char* sub : subs)
                for (int n = 0; n < documentsPerSubcollection; ++n)
                    batch.set(cloud::Path{"students", email, sub, QStringLiteral("doc-%1").arg(n)},
                              subcollectionData(sub, n));
        }
        commit(batch);
    }
};

} // namespace staffbench
