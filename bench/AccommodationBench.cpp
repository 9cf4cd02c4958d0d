// The accommodation search over 480 loaded listings (20 pages of 24), as the page recomputes it on every
// refresh: the visible listings for the filters, in display order, and both dropdown option lists.
// Target: under 4 ms median for each filter set.

#include "student/AccommodationFilters.h"

#include <benchmark/benchmark.h>

using records::AccommodationListing;

namespace {

// New York must stay last of the eight: index 7 is the one loadedListings() gives the country
// "United States". Each city gets 60 of the 480 listings.
const QStringList cities{"London",  "Manchester", "Leeds",   "Glasgow",
                         "Cardiff", "Belfast",    "Bristol", "New York"};
// The lists have 5 and 6 entries, so every pairing of room type and availability turns up within
// 30 listings. The empty entries stand for listings that lack the text.
const QStringList rooms{"Ensuite · Studio", "Studio / Twin", "Shared flat, Ensuite", "Twin studio", ""};
const QStringList availability{
    "Available now", "From 1 September 2026", "1 Sep 2026 to 30 Jun 2027", "Immediate move-in", "",
    "Waiting list"};

// Built from the index alone, without random numbers, so every run measures the same data.
QList<AccommodationListing> loadedListings() {
    QList<AccommodationListing> listings;
    for (int i = 0; i < 480; ++i) {
        AccommodationListing l;
        l.id = "amber-" + QString::number(i);
        l.city = cities[i % cities.size()];
        // 7919 and 480 share no factor, so each number from 0 to 479 appears once but out of
        // order: 0, 239, 478, 237. The display order therefore needs real sorting.
        l.title = QStringLiteral("Residence %1, %2").arg((i * 7919) % 480).arg(l.city);
        l.country = i % 8 == 7 ? "United States" : "United Kingdom";
        l.address = QStringLiteral("%1 Campus Road, %2").arg(i).arg(l.city);
        l.type = "Student accommodation";
        l.summary =
            "Purpose-built student residence with study rooms, a gym and a cinema room, close to campus.";
        l.walkingDistance = "10 min walk to campus";
        l.roomType = rooms[i % rooms.size()];
        l.bookingSupport = "Amber partner booking";
        // The lower price runs from 120 to 209 and the upper from 180 to 319, so the limits 150
        // and 250 of everyFilter fall inside both ranges.
        l.price = QStringLiteral("£%1 - £%2 per week").arg(120 + i % 90).arg(180 + i % 140);
        l.availability = availability[i % availability.size()];
        l.features = {"Gym", "Cinema room", "Study rooms", "Bike storage"};
        l.facts = {"24/7 security", "On-site team"};
        l.distances = {"University · 10 min", "City centre · 15 min"};
        l.unitOptions = {"Ensuite · £150 per week", "Studio · £210 per week"};
        l.commonAmenities = {"Laundry", "Common room"};
        l.roomAmenities = {"Double bed", "Desk"};
        l.billsIncluded = {"Wi-Fi", "Electricity", "Water"};
        listings.append(l);
    }
    return listings;
}

void run(benchmark::State& state, const AccommodationFilters& filters) {
    // Built outside the timed loop, so only the search is measured.
    const QList<AccommodationListing> listings = loadedListings();
    for (auto _ : state) {
        // Keeps the compiler from dropping a result nobody reads.
        benchmark::DoNotOptimize(visibleAccommodations(listings, filters));
        benchmark::DoNotOptimize(roomTypeOptions(listings));
        benchmark::DoNotOptimize(availabilityOptions(listings));
    }
}

void noFilters(benchmark::State& state) {
    run(state, {});
}
void everyFilter(benchmark::State& state) {
    run(state, {.location = "london campus",
                .minimum = "150",
                .maximum = "250",
                .roomType = "Studio",
                .availability = "Available now"});
}
void locationOfThreeWords(benchmark::State& state) {
    // "wi-fi" occurs only in the included bills, while "campus" and "gym" occur in other fields.
    run(state, {.location = "campus gym wi-fi"});
}

} // namespace

// Five repetitions reported as aggregates give the median that the target is set for.
BENCHMARK(noFilters)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(everyFilter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(locationOfThreeWords)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
