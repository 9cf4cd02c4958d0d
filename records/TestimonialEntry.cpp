/*
 * Converts a testimonial to and from its cloud document, whose identifier is passed beside the map
 * and not written into it.
 */
#include "TestimonialEntry.h"

#include "MapReader.h"

namespace records {

TestimonialEntry TestimonialEntry::fromMap(const QString& id, const cloud::Map& data) {
    TestimonialEntry entry;
    entry.id = id;
    // The label and the two flags fall back to the struct's initial values, so a document without
    // "isPublished" reads as published and one without "featured" as not featured.
    entry.studentLabel = readText(data, "studentLabel", entry.studentLabel);
    entry.outcomeTitle = readText(data, "outcomeTitle");
    entry.story = readText(data, "story");
    entry.universityName = readText(data, "universityName");
    entry.courseName = readText(data, "courseName");
    entry.country = readText(data, "country");
    entry.intake = readText(data, "intake");
    entry.createdAt = readDate(data, "createdAt");
    entry.featured = readBool(data, "featured", entry.featured);
    entry.isPublished = readBool(data, "isPublished", entry.isPublished);
    return entry;
}

// Writes each key that fromMap reads; a new field has to be added in both places or it is lost on
// the next save.
cloud::Map TestimonialEntry::toMap() const {
    return {
        {"studentLabel", studentLabel},
        {"outcomeTitle", outcomeTitle},
        {"story", story},
        {"universityName", universityName},
        {"courseName", courseName},
        {"country", country},
        {"intake", intake},
        {"createdAt", timestampValue(createdAt)},
        {"featured", featured},
        {"isPublished", isPublished},
    };
}

} // namespace records
