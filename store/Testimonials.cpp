#include "store/VelmoraStore.h"

#include <algorithm>

QList<records::TestimonialEntry> VelmoraStore::publishedTestimonials() const {
    QList<records::TestimonialEntry> published;
    for (const records::TestimonialEntry& entry : testimonials_)
        if (entry.isPublished)
            published.append(entry);
    // Stable, so entries that tie keep the order they were loaded in; an entry without a date is oldest.
    std::stable_sort(published.begin(), published.end(),
                     [](const records::TestimonialEntry& a, const records::TestimonialEntry& b) {
                         if (a.featured != b.featured)
                             return a.featured;
                         const qint64 left =
                             a.createdAt.isValid() ? a.createdAt.toMSecsSinceEpoch() : LLONG_MIN;
                         const qint64 right =
                             b.createdAt.isValid() ? b.createdAt.toMSecsSinceEpoch() : LLONG_MIN;
                         return left > right;
                     });
    return published;
}
