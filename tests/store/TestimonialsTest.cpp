/*
 * Checks which testimonials the store publishes and in what order. The entries are written to the
 * backend as maps, an account signs in and loads them, and the published list is compared by
 * identifier. The identifiers describe the entries, so a wrong order can be read straight from the
 * failure.
 */
#include "StoreFixture.h"

#include <gtest/gtest.h>

namespace {

records::TestimonialEntry entry(const QString& id, bool featured, bool published, const QString& created) {
    records::TestimonialEntry value;
    value.id = id;
    value.outcomeTitle = id;
    value.featured = featured;
    value.isPublished = published;
    value.createdAt = created.isEmpty() ? QDateTime() : QDateTime::fromString(created, Qt::ISODate);
    return value;
}

QStringList ids(const QList<records::TestimonialEntry>& entries) {
    QStringList result;
    for (const auto& e : entries)
        result.append(e.id);
    return result;
}

} // namespace

class PublishedTestimonials : public StoreFixture {};

TEST_F(PublishedTestimonials, PublishedOnlyFeaturedFirstThenNewestFirst) {
    // The unpublished entries are the newest of their kind, so either would come out ahead if it
    // slipped through. "featured-old" (2024) must precede "new" (2026), so the flag outranks the
    // date.
    const QList<records::TestimonialEntry> entries{
        entry("old", false, true, "2025-01-01T00:00:00Z"),
        entry("hidden-featured", true, false, "2026-09-01T00:00:00Z"),
        entry("featured-old", true, true, "2024-01-01T00:00:00Z"),
        entry("new", false, true, "2026-04-01T00:00:00Z"),
        entry("featured-new", true, true, "2026-02-01T00:00:00Z"),
        entry("hidden", false, false, "2026-08-01T00:00:00Z"),
    };
    for (const auto& e : entries)
        seed(cloud::Path{QStringLiteral("testimonials"), e.id}, e.toMap());
    provision(QStringLiteral("lead@velmora.example"), true);
    signIn(QStringLiteral("lead@velmora.example"));
    await(store->loadTestimonialsFromCloud());
    // The unpublished entries must have been loaded too, or their absence below would prove
    // nothing about the filtering.
    ASSERT_EQ(store->testimonials().size(), entries.size());
    EXPECT_EQ(ids(store->publishedTestimonials()),
              (QStringList{"featured-new", "featured-old", "new", "old"}));
}

TEST_F(PublishedTestimonials, NothingLoadedGivesAnEmptyList) {
    EXPECT_TRUE(store->publishedTestimonials().isEmpty());
}
