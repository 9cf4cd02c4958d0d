/*
 * Fills a job listing from its document. Pay, schedule and distance are kept as text, so they
 * cannot be compared or summed as numbers without parsing.
 */
#include "JobListing.h"

#include "MapReader.h"

namespace records {

JobListing JobListing::fromMap(const QString& id, const cloud::Map& data) {
    JobListing job;
    job.id = id;
    job.universityId = readText(data, "universityId");
    job.title = readText(data, "title");
    job.employer = readText(data, "employer");
    job.city = readText(data, "city");
    job.pay = readText(data, "pay");
    job.summary = readText(data, "summary");
    job.category = readText(data, "category");
    job.schedule = readText(data, "schedule");
    job.distance = readText(data, "distance");
    job.highlights = readTextList(data, "highlights");
    job.imageUrl = readText(data, "imageUrl");
    // A job without this flag counts as published, from the member's initial value.
    job.isPublished = readBool(data, "isPublished", job.isPublished);
    return job;
}

} // namespace records
