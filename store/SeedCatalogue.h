#pragma once

#include "records/AccommodationListing.h"
#include "records/JobListing.h"
#include "records/University.h"

#include "cloud/Path.h"
#include "cloud/Value.h"

#include <QList>

#include <utility>
#include <vector>

// The built-in catalogue: the offline catalogue, what staff seed the backend with, and the fallback of a
// few lookups. Each list is built on first use and never changes; callers that need a list of their own
// take a copy.

// Eight UK universities, three courses each.
const QList<records::University>& universityRepository();
// Five accommodation listings, each tied to a university of universityRepository().
const QList<records::AccommodationListing>& accommodationRepository();
// Five part-time jobs, each tied to a university of universityRepository().
const QList<records::JobListing>& jobsRepository();

// What seeding writes, each document whole as built in: the universities with their courses, the
// accommodation listings and the jobs.
std::vector<std::pair<cloud::Path, cloud::Map>> seedCatalogueDocuments();
