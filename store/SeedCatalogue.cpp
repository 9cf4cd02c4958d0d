/*
 * Builds the built-in universities, accommodation listings and jobs from literal text and hands
 * each list out as a shared read-only reference. Small helper functions turn positional arguments
 * into records and fill in the values that all seeds have in common, three build functions lay out
 * the entries, and the repository functions at the end keep one finished list each. Listings and
 * jobs point to a university by its identifier text, so the identifiers used in the three lists
 * must agree.
 */
#include "store/SeedCatalogue.h"

using records::AccommodationListing;
using records::Course;
using records::JobListing;
using records::University;

namespace {

// Seed courses carry no source, intake, campus, requirements or document list.
Course course(QString name, QString level, QString duration, QString fee, QString summary, QStringList tags) {
    // Assigning by member name keeps a value in its place even if members of Course are added or
    // reordered. The calls need the care instead: the first five arguments are all text, so two
    // swapped ones still compile.
    Course made;
    made.name = std::move(name);
    made.level = std::move(level);
    made.duration = std::move(duration);
    // The fee is display text with currency and thousands separator, such as "GBP 32,000"; code
    // that wants to compare or add fees has to parse it first.
    made.fee = std::move(fee);
    made.summary = std::move(summary);
    made.tags = std::move(tags);
    return made;
}

// Groups three texts that a university entry passes as one inner brace list. The list fills the
// members from top to bottom, so reordering them here silently changes the meaning of the entries
// below.
struct UniversityNotes {
    QString accommodation;
    QString jobs;
    QString visaSupport;
};

University university(QString id, QString name, QString city, QString destination, QString description,
                      UniversityNotes notes, std::vector<Course> courses) {
    University made;
    made.id = std::move(id);
    // Country group and country are fixed for these seeds, so a university outside the UK would
    // need them as parameters. The part of the UK goes into destination instead: "cardiff" gets
    // country "UK" and destination "Wales".
    made.countryGroup = QStringLiteral("United Kingdom");
    made.name = std::move(name);
    made.city = std::move(city);
    made.country = QStringLiteral("UK");
    made.destination = std::move(destination);
    made.description = std::move(description);
    // The notes arrived by value, so their members can be moved out one after the other; they must
    // not be read again after this.
    made.accommodation = std::move(notes.accommodation);
    made.jobs = std::move(notes.jobs);
    made.visaSupport = std::move(notes.visaSupport);
    made.courses = std::move(courses);
    // Seeds start out published, so no entry below has to say so; an unpublished seed would need
    // the flag passed in.
    made.isPublished = true;
    return made;
}

// Holds the four texts that accommodation and jobs share, so both helpers take them as one brace
// list. Members are filled in order: {"acc1", "uom", "Manchester Scholars Hall", "Manchester"}
// gives the listing's own identifier, the university's identifier, the title and the city.
// Swapping the first two would still compile but would tie the listing to a university called
// "acc1".
struct ListingPlace {
    QString id;
    QString universityId;
    QString title;
    QString city;
};

AccommodationListing listing(ListingPlace place, QString type, QString price, QString walkingDistance,
                             QString roomType, QString bookingSupport, QStringList features,
                             QString summary) {
    // The parameters follow the layout of the entries, not the order of these assignments: summary
    // comes last in a call, after the features. For "acc1" the price is "GBP 175/week", the
    // walking distance "8 min walk" and the room type "En-suite room".
    AccommodationListing made;
    made.id = std::move(place.id);
    made.universityId = std::move(place.universityId);
    made.title = std::move(place.title);
    made.city = std::move(place.city);
    made.type = std::move(type);
    made.price = std::move(price);
    made.summary = std::move(summary);
    // Free text that may name another way of travel, as in "12 min tram" for "acc2", so it cannot
    // be read as minutes on foot.
    made.walkingDistance = std::move(walkingDistance);
    made.roomType = std::move(roomType);
    made.bookingSupport = std::move(bookingSupport);
    made.features = std::move(features);
    made.isPublished = true;
    return made;
}

JobListing job(ListingPlace place, QString employer, QString pay, QString category, QString schedule,
               QString distance, QStringList highlights, QString summary) {
    // Takes the same kind of place as listing(), and the title comes from it while the employer is
    // separate: "job1" has the title "Library Assistant" and the employer "University Library
    // Services". Five plain texts follow the place in a row, from employer to distance, so their
    // order in a call needs checking by eye.
    JobListing made;
    made.id = std::move(place.id);
    made.universityId = std::move(place.universityId);
    made.title = std::move(place.title);
    made.employer = std::move(employer);
    made.city = std::move(place.city);
    made.pay = std::move(pay);
    made.summary = std::move(summary);
    made.category = std::move(category);
    // Schedule and distance have no fixed form: "job1" has "12 hrs/week" and "On campus", "job5"
    // has "Seasonal part-time" and "16 min bus".
    made.schedule = std::move(schedule);
    made.distance = std::move(distance);
    made.highlights = std::move(highlights);
    made.isPublished = true;
    return made;
}

// Identifiers such as "uom" and "qub" are what the listings and jobs below refer to, so renaming
// one means renaming it there as well. The entries are grouped by destination, England first, then
// Scotland, Wales and Northern Ireland, and callers receive them in that order. Plain literals
// become QString by way of UTF-8, so the accent in "cafés" depends on this source being saved as
// UTF-8.
QList<University> buildUniversities() {
    // Neighbouring string literals are joined with nothing between them, so a description split
    // over two lines needs its space at the end of the first piece. Undergraduate courses last 4
    // years under Scotland and 3 years elsewhere; foundation and postgraduate courses last 1 year.
    return {
        university(
            "uom", "University of Manchester", "Manchester", "England",
            "A popular choice for international students looking for a strong city experience, diverse "
            "student community, and broad course portfolio.",
            {"University halls and private residences available nearby",
             "Retail, hospitality, campus roles, and city centre opportunities",
             "CAS and visa guidance available through the consultancy"},
            {course("BSc Computer Science", "Undergraduate", "3 years", "GBP 32,000",
                    "Build software, algorithms, data systems, and AI fundamentals.",
                    {"Technology", "AI", "Software"}),
             course("MSc Business Analytics", "Postgraduate", "1 year", "GBP 36,000",
                    "A data-focused business degree for analytics and strategy.",
                    {"Business", "Analytics", "Careers"}),
             course("International Foundation in Engineering", "Foundation", "1 year", "GBP 21,500",
                    "Preparation route for engineering-related undergraduate programmes.",
                    {"Foundation", "Engineering", "Pathway"})}),
        university(
            "coventry", "Coventry University", "Coventry", "England",
            "Known for career-focused education, applied learning, and access to student-friendly living "
            "costs.",
            {"On-campus and city centre housing options",
             "Student ambassador roles, local stores, cafés, and logistics jobs",
             "Admissions and immigration support pathway ready"},
            {course("BA International Hospitality and Tourism Management", "Undergraduate", "3 years",
                    "GBP 18,600", "A practical pathway into hospitality, events, or travel industries.",
                    {"Hospitality", "Tourism", "Management"}),
             course("MSc Data Science", "Postgraduate", "1 year", "GBP 20,050",
                    "Covers data modelling, machine learning, and real-world analytics.",
                    {"Data", "Machine Learning", "STEM"}),
             course("International Foundation Year", "Foundation", "1 year", "GBP 16,800",
                    "A bridging route into degree-level study across several subjects.",
                    {"Pathway", "Preparation", "International"})}),
        university("birmingham", "University of Birmingham", "Birmingham", "England",
                   "A research-led university with a major campus environment and excellent transport access "
                   "across the UK.",
                   {"Campus housing, private apartments, and shared student homes",
                    "Strong part-time opportunities in retail, support, and campus services",
                    "Offer-to-visa journey can be supported by staff advisors"},
                   {course("BSc Accounting and Finance", "Undergraduate", "3 years", "GBP 26,640",
                           "A strong route for careers in finance, audit, and corporate services.",
                           {"Finance", "Accounting", "Business"}),
                    course("MSc Civil Engineering and Management", "Postgraduate", "1 year", "GBP 31,410",
                           "Blends engineering delivery with project and management skills.",
                           {"Engineering", "Construction", "Leadership"}),
                    course("BA Education", "Undergraduate", "3 years", "GBP 22,800",
                           "For students interested in education systems and policy.",
                           {"Education", "Policy", "Humanities"})}),
        university(
            "edinburgh", "University of Edinburgh", "Edinburgh", "Scotland",
            "A globally recognised Scottish university in a historic capital with strong research and "
            "international reputation.",
            {"University residences and central private accommodation",
             "Tourism, events, retail, and campus employment opportunities",
             "Consultancy can assist with visa preparation and pre-arrival guidance"},
            {course("BSc Artificial Intelligence and Computer Science", "Undergraduate", "4 years",
                    "GBP 37,500", "An advanced route into AI, computing theory, and intelligent systems.",
                    {"AI", "Computer Science", "Research"}),
             course("MSc Marketing", "Postgraduate", "1 year", "GBP 31,200",
                    "Designed for branding, digital strategy, and consumer insight.",
                    {"Marketing", "Branding", "Business"}),
             course("LLM International Law", "Postgraduate", "1 year", "GBP 29,900",
                    "For students pursuing legal specialisation with an international focus.",
                    {"Law", "Policy", "International"})}),
        university("glasgow", "University of Glasgow", "Glasgow", "Scotland",
                   "A major Scottish destination with strong teaching, rich city culture, and good value for "
                   "students.",
                   {"University halls, studios, and private shared flats",
                    "Retail, restaurants, campus support, and local business roles",
                    "Student advisors can support UKVI preparation and arrival planning"},
                   {course("BEng Mechanical Engineering", "Undergraduate", "4 years", "GBP 29,370",
                           "Technical engineering study with strong industry relevance.",
                           {"Engineering", "Mechanical", "Industry"}),
                    course("MSc FinTech", "Postgraduate", "1 year", "GBP 33,450",
                           "Combines finance, technology, and digital transformation.",
                           {"FinTech", "Technology", "Finance"}),
                    course("MPH Public Health", "Postgraduate", "1 year", "GBP 30,240",
                           "For students interested in health systems and policy.",
                           {"Health", "Public Health", "Policy"})}),
        university(
            "cardiff", "Cardiff University", "Cardiff", "Wales",
            "A respected Welsh university offering a balanced student lifestyle and supportive learning "
            "environment.",
            {"University-managed halls and affordable private options",
             "Local retail, student union, events, and service roles",
             "Students can receive end-to-end support from application to arrival"},
            {course("BSc Nursing", "Undergraduate", "3 years", "GBP 28,200",
                    "Healthcare-focused study for clinical and patient-care careers.",
                    {"Healthcare", "Nursing", "Professional"}),
             course("MSc Advanced Computer Science", "Postgraduate", "1 year", "GBP 31,450",
                    "Advanced computing with options in software, data, and AI.",
                    {"Technology", "Computing", "Advanced"}),
             course("BA Media and Communications", "Undergraduate", "3 years", "GBP 23,700",
                    "A creative pathway for media, journalism, and communication strategy.",
                    {"Media", "Communications", "Creative"})}),
        university("swansea", "Swansea University", "Swansea", "Wales",
                   "A coastal student destination with good value, supportive services, and strong applied "
                   "science links.",
                   {"Bay campus housing and nearby private rentals",
                    "Hospitality, campus services, tourism, and local business roles",
                    "Students can be guided on visa documents and travel planning"},
                   {course("BSc Biomedical Science", "Undergraduate", "3 years", "GBP 22,500",
                           "Laboratory-led scientific training for health and bioscience pathways.",
                           {"Biomedical", "Science", "Health"}),
                    course("MSc Cyber Security", "Postgraduate", "1 year", "GBP 24,300",
                           "Security operations, digital risk, and system protection.",
                           {"Cyber", "Security", "Technology"}),
                    course("BSc International Business Management", "Undergraduate", "3 years", "GBP 19,400",
                           "A flexible business route with global market exposure.",
                           {"Business", "Management", "International"})}),
        university("qub", "Queen's University Belfast", "Belfast", "Northern Ireland",
                   "A leading university in Northern Ireland offering strong employability and student "
                   "affordability.",
                   {"University housing and city apartments for students",
                    "Hospitality, research support, retail, and service roles",
                    "Consultants can support CAS, funds guidance, and arrival checklists"},
                   {course("BSc Pharmaceutical Biotechnology", "Undergraduate", "3 years", "GBP 25,300",
                           "A science-led route suited to pharmaceutical and biotech careers.",
                           {"Biotech", "Pharma", "Science"}),
                    course("MSc Construction and Project Management", "Postgraduate", "1 year", "GBP 24,800",
                           "Project delivery skills for the built environment sector.",
                           {"Construction", "Projects", "Management"}),
                    course("LLB Law", "Undergraduate", "3 years", "GBP 20,800",
                           "A core law degree with pathways into legal and policy careers.",
                           {"Law", "Legal", "Policy"})}),
    };
}

// Not every university has a listing: "uom" has two, "edinburgh", "cardiff" and "qub" have one
// each, and the other four have none. Code that filters this list by university must cope with an
// empty result, for instance for "glasgow".
QList<AccommodationListing> buildAccommodations() {
    // The first inner braces of an entry build its place, the later ones its feature list. The
    // location is given twice, as university identifier and as city, so both must change together
    // when an entry moves: "acc4" carries "cardiff" and "Cardiff".
    return {
        listing({"acc1", "uom", "Manchester Scholars Hall", "Manchester"}, "University Residence",
                "GBP 175/week", "8 min walk", "En-suite room", "Managed by Velmora",
                {"Bills included", "Study area", "24/7 support", "Laundry on-site"},
                "A university-managed hall close to teaching buildings and transport."),
        listing({"acc2", "uom", "Oxford Court Student Living", "Manchester"}, "Private Residence",
                "GBP 210/week", "12 min tram", "Studio", "Private booking support available",
                {"Gym", "Wi-Fi", "Cinema room", "Secure entry"},
                "A premium private residence popular with international students."),
        listing({"acc3", "edinburgh", "Old Town Residence", "Edinburgh"}, "Private Residence", "GBP 245/week",
                "15 min bus", "En-suite room", "Managed by Velmora",
                {"Shared kitchen", "Wi-Fi", "Heating included", "Study rooms"},
                "City-centre accommodation with easy access to the university."),
        listing({"acc4", "cardiff", "Cardiff Bay Student House", "Cardiff"}, "Shared House", "GBP 125/week",
                "18 min bus", "Single room", "Area and landlord guidance available",
                {"Shared bills", "Furnished", "Local shops nearby", "Student area"},
                "Budget-friendly shared house suitable for students wanting lower rent."),
        listing({"acc5", "qub", "Belfast Student Quarters", "Belfast"}, "University Residence",
                "GBP 145/week", "10 min walk", "Shared flat", "University support",
                {"Bills included", "Student community", "Security", "Common room"},
                "A convenient first-year residence close to university facilities."),
    };
}

// The spread differs from the accommodation: "qub" has a listing but no job, "birmingham" a job
// but no listing. A university found in one list therefore says nothing about the other.
QList<JobListing> buildJobs() {
    // The text after the pay is the category. "job1" and "job3" share "Campus", so a new entry
    // must repeat an existing spelling exactly to fall into the same group.
    return {
        job({"job1", "uom", "Library Assistant", "Manchester"}, "University Library Services", "GBP 12.40/hr",
            "Campus", "12 hrs/week", "On campus",
            {"Student-friendly schedule", "Campus environment", "Customer support skills"},
            "Support shelving, student helpdesk queries, and learning-space operations."),
        job({"job2", "uom", "Weekend Retail Assistant", "Manchester"}, "City Centre Fashion Store",
            "GBP 11.90/hr", "Retail", "10 hrs/week", "14 min tram",
            {"Weekend shifts", "Retail experience", "Close to city centre"},
            "Weekend retail support for customer service, stock, and checkout."),
        job({"job3", "birmingham", "Student Ambassador", "Birmingham"}, "University of Birmingham",
            "GBP 13.10/hr", "Campus", "Flexible", "On campus",
            {"Networking", "Flexible schedule", "Presentation skills"},
            "Support events, open days, and campus tours for prospective students."),
        job({"job4", "cardiff", "Cafe Team Member", "Cardiff"}, "Cardiff Central Cafe", "GBP 11.50/hr",
            "Hospitality", "15 hrs/week", "11 min bus",
            {"Evening shifts", "Busy student area", "Hospitality experience"},
            "Part-time hospitality role ideal for students seeking evening shifts."),
        job({"job5", "edinburgh", "Events Assistant", "Edinburgh"}, "Edinburgh Festival Venue",
            "GBP 12.80/hr", "Events", "Seasonal part-time", "16 min bus",
            {"Festival experience", "Customer-facing", "Flexible seasonal work"},
            "Help with events operations, ticketing, and guest coordination."),
    };
}

} // namespace

// Function-local statics: built on first use, thread-safe, and never handed out for writing.
const QList<University>& universityRepository() {
    // The reference stays valid until static objects are destroyed at program exit. If the build
    // throws, the static counts as not initialised and the next call builds the list again.
    static const QList<University> list = buildUniversities();
    // Copying the returned list is cheap: QList shares its data until one copy is changed, and the
    // change then lands in that copy alone.
    return list;
}

const QList<AccommodationListing>& accommodationRepository() {
    // No build function calls a repository function, so the three lists can be asked for in
    // whatever order without one initialisation waiting on another.
    static const QList<AccommodationListing> list = buildAccommodations();
    return list;
}

const QList<JobListing>& jobsRepository() {
    // Being const, the list does not detach when it is read through the reference; a non-const
    // copy may do so on its first non-const access, even without a change.
    static const QList<JobListing> list = buildJobs();
    return list;
}
