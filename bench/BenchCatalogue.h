/*
 * Builds test data purely from index numbers, so the same number gives the same record in every
 * run and in every benchmark that asks for it. Courses are nested into universities, universities
 * into a list, and listings borrow the id and city of the university they are numbered after.
 * CatalogueDataFolder writes these records to the backend that its base class has already opened.
 * Indexes start at 0 and must not be negative, since they pick list entries by remainder.
 */
#pragma once

// A synthetic catalogue of UK universities with 20 courses each, accommodation listings near them, and a
// real data folder that holds it.

#include "BenchSupport.h"

#include "records/AccommodationListing.h"
#include "records/University.h"

#include <QList>
#include <QStringList>

namespace bench {

// Equals the number of subjects in catalogueCourse, so a university teaches each subject once.
// Beyond 20, names would repeat: index 20 has the subject and the level of index 0.
inline constexpr int coursesPerUniversity = 20;

inline records::Course catalogueCourse(int university, int index) {
    static const QStringList subjects{"Data Science",
                                      "Computer Science",
                                      "Law",
                                      "Nursing",
                                      "Business Management",
                                      "Mechanical Engineering",
                                      "Psychology",
                                      "Economics",
                                      "Architecture",
                                      "Biomedical Science",
                                      "Finance",
                                      "International Relations",
                                      "Civil Engineering",
                                      "Marketing",
                                      "Pharmacy",
                                      "Education",
                                      "Artificial Intelligence",
                                      "Public Health",
                                      "Accounting",
                                      "Media Studies"};
    records::Course c;
    // The university number shifts the starting subject: university 3 begins with Nursing at index
    // 0 and reaches Computer Science at index 18, as 21 % 20 is 1.
    const QString subject = subjects[(university + index) % subjects.size()];
    // Level follows the index, not the subject, so Data Science is an MSc at university 0 (index
    // 0) but a BSc at university 1 (index 19).
    const bool postgraduate = index % 2 == 0;
    c.name = (postgraduate ? QStringLiteral("MSc ") : QStringLiteral("BSc (Hons) ")) + subject;
    c.level = postgraduate ? QStringLiteral("Postgraduate") : QStringLiteral("Undergraduate");
    c.duration = postgraduate ? QStringLiteral("1 year") : QStringLiteral("3 years");
    // Fees run from 18,000 to 24,650 over indexes 0 to 19; the remainder would first wrap at index
    // 26.
    c.fee = QStringLiteral("GBP %1").arg(18'000 + (index * 350) % 9'000);
    c.summary = QStringLiteral("A practical programme in %1 with placements, projects and industry mentors.")
                    .arg(subject.toLower());
    c.tags = {subject, postgraduate ? QStringLiteral("Masters") : QStringLiteral("Bachelors"),
              QStringLiteral("Placement")};
    c.sourceUrl = QStringLiteral("https://www.university%1.ac.uk/courses/%2").arg(university).arg(index);
    c.intake = QStringLiteral("September");
    c.campus = QStringLiteral("City Campus");
    c.academicRequirements =
        postgraduate ? QStringLiteral("2:1 honours degree") : QStringLiteral("AAB at A level");
    c.englishRequirements = QStringLiteral("IELTS 6.5 overall");
    c.documentsRequired = {QStringLiteral("Passport"), QStringLiteral("Transcript")};
    return c;
}

inline records::University catalogueUniversity(int i) {
    static const QStringList cities{"London",  "Manchester", "Leeds",   "Glasgow",
                                    "Cardiff", "Belfast",    "Bristol", "Oxford"};
    // Runs parallel to cities: entry 3 pairs Glasgow with Scotland. Both lists need the same
    // length and order.
    static const QStringList destinations{"England", "England",          "England", "Scotland",
                                          "Wales",   "Northern Ireland", "England", "England"};
    records::University u;
    // Padded to five digits, as in university-00007, so ids sort as text in numeric order up to
    // 99999.
    u.id = QStringLiteral("university-%1").arg(i, 5, 10, QLatin1Char('0'));
    u.name = QStringLiteral("University %1 of %2").arg(i).arg(cities[i % cities.size()]);
    u.city = cities[i % cities.size()];
    u.country = QStringLiteral("United Kingdom");
    u.destination = destinations[i % destinations.size()];
    u.description = QStringLiteral("A research university with a large international community.");
    u.accommodation = QStringLiteral("Guaranteed halls for first-year students.");
    u.jobs = QStringLiteral("Campus jobs and city retail work.");
    u.visaSupport = QStringLiteral("CAS issued after deposit.");
    for (int c = 0; c < coursesPerUniversity; ++c)
        u.courses.push_back(catalogueCourse(i, c));
    return u;
}

inline QList<records::University> catalogue(int universities) {
    QList<records::University> list;
    for (int i = 0; i < universities; ++i)
        list.append(catalogueUniversity(i));
    return list;
}

// A listing near the university of the same number; every fifth one a draft.
inline records::AccommodationListing catalogueListing(int i) {
    static const QStringList types{"Studio", "En-suite", "Shared flat", "One-bed flat"};
    // Builds a whole university, courses included, just for its id and city.
    const records::University near = catalogueUniversity(i);
    records::AccommodationListing l;
    l.id = QStringLiteral("listing-%1").arg(i, 5, 10, QLatin1Char('0'));
    l.universityId = near.id;
    l.title = QStringLiteral("%1 House %2").arg(near.city).arg(i);
    l.city = near.city;
    // Four types against eight cities tie the two together: each London listing is a Studio,
    // because a multiple of 8 is also a multiple of 4.
    l.type = types[i % types.size()];
    // Goes from 160 to 293 in steps of 7 and starts over every 20 listings.
    l.price = QStringLiteral("GBP %1/week").arg(160 + (i * 7) % 140);
    l.summary = QStringLiteral("Furnished rooms a short walk from campus, bills included.");
    // Listing 0 counts as a draft, then 5, 10 and so on.
    l.isPublished = i % 5 != 0;
    return l;
}

// The catalogue stored in a real, access-checked data folder, with one staff account.
class CatalogueDataFolder : public BenchDataFolder {
public:
    // Listing i points at university i, so keep listings no higher than universities if each one
    // is to refer to a stored university.
    explicit CatalogueDataFolder(int universities, int listings = 0) {
        cloud::WriteBatch batch;
        for (const records::University& u : catalogue(universities)) {
            batch.set(cloud::Path{"universities", u.id}, u.toMap());
            // The slug is the last part of the path, so slugs must differ within a university; the
            // load benchmark expects all 20 courses back.
            for (const records::Course& c : u.courses)
                batch.set(cloud::Path{"universities", u.id, "courses", c.slug()}, c.toMap());
        }
        for (int i = 0; i < listings; ++i) {
            const records::AccommodationListing l = catalogueListing(i);
            batch.set(cloud::Path{"accommodations", l.id}, l.toMap());
        }
        // Everything goes in as one batch through the owner, with nobody signed in: 500
        // universities make 10,500 writes before listings.
        commit(batch);
    }
};

} // namespace bench
