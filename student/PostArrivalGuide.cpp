/*
 * Supplies the fixed guide content for life after arrival: travel regions with their cards,
 * national railcards and practical support items. Each of the three tables is a static list inside
 * its function, built on the first call and handed out by const reference afterwards, so callers
 * share one copy. The regional and railcard helpers shape the travel card entries, and
 * travelRegionGuide searches the region table by name. The addresses come from guide_links, while
 * the wording and the order of entries are set here.
 */
#include "student/PostArrivalGuide.h"

#include "student/GuideLinks.h"
#include "ui/IconCodepoints.h"

namespace {

// Makes a travel card entry for one region, with a single link whose label is separate from the
// card's name: "Swift card" links as "About Swift". The texts arrive as plain char pointers, which
// QStringLiteral can't take because it needs a literal, so they are converted with fromUtf8 when
// the table is built.
TravelCardOption regional(const char* name, const char* description, QStringList steps, const char* linkLabel,
                          const QString& address) {
    // The members are filled by position, so this order has to match the declaration of
    // TravelCardOption, here and in railcard below. The last two stay empty for a regional card;
    // they are the places where railcard puts its coverage and saving texts. The steps are a
    // by-value parameter and are moved on rather than copied again.
    return {QString::fromUtf8(name),
            QString::fromUtf8(description),
            std::move(steps),
            {{QString::fromUtf8(linkLabel), address}},
            {},
            {}};
}

// Makes an entry for a national railcard. It takes no link label, because the name serves as both
// the card's title and the label of its one link. Renaming a railcard therefore renames its link
// too.
TravelCardOption railcard(const char* name, const char* description, QStringList steps,
                          const QString& address) {
    // For "26-30 Railcard" this gives that name, its description and steps, one link labelled
    // "26-30 Railcard" to railcard26To30, then "National trains" and "1/3 off train fares". The
    // last two texts are the same for each railcard, so a card with another saving would need them
    // as parameters.
    return {QString::fromUtf8(name),
            QString::fromUtf8(description),
            std::move(steps),
            {{QString::fromUtf8(name), address}},
            QStringLiteral("National trains"),
            QStringLiteral("1/3 off train fares")};
}

} // namespace

// Builds the region table on the first call and returns the same list each time after that. C++
// guards the initialisation of a local static, so two threads making the first call don't build it
// twice. The addresses are copied from guide_links at that moment, so the first call has to come
// after those constants are initialised at start-up, not from another global's initialiser.
const QList<TravelRegionGuide>& travelRegionGuides() {
    using namespace guide_links;
    // Each entry gives the place, the transport network or authority, the contactless advice, an
    // introduction and then the list of card options. London has three options, the six places
    // after it have two each, and "Other UK cities" has one. The order matters beyond display:
    // travelRegionGuide falls back to the first entry, so moving London from the top changes what
    // an unmatched name returns. Names must also stay distinct, since the search stops at its
    // first match and would not reach a second entry with the same name.
    static const QList<TravelRegionGuide> regions = {
        {QStringLiteral("London"),
         QStringLiteral("TfL"),
         QStringLiteral("Contactless bank card / Apple Pay"),
         QStringLiteral(
             "London students can use Oyster, student photocard options, or contactless depending on "
             "their age and travel needs."),
         {regional(
              "Oyster card", "All ages. Covers Tube, Bus, Train, and Tram travel across the TfL network.",
              {QStringLiteral("Create or use a TfL account if needed."),
               QStringLiteral("Buy an Oyster card or set up pay as you go through the official TfL route."),
               QStringLiteral("Top up the card or load the right Travelcard for your travel pattern.")},
              "Oyster pay as you go", oysterPayAsYouGo),
          regional("16+ Oyster Photocard",
                   "For eligible 16+ students using London public transport with age-based discounted travel "
                   "support.",
                   {QStringLiteral("Check the official TfL eligibility rules for the 16+ photocard."),
                    QStringLiteral("Apply with the required student and identity details."),
                    QStringLiteral("Use the photocard for the travel discounts you qualify for.")},
                   "16+ Oyster photocard", oyster16Plus),
          regional(
              "18+ Student Oyster photocard",
              "For eligible students who want discounted travel in London during their studies.",
              {QStringLiteral("Check that your course and London living arrangements meet TfL eligibility."),
               QStringLiteral("Apply through the official TfL student photocard process."),
               QStringLiteral("Wait for approval, then use the photocard for discounted student travel "
                              "products.")},
              "18+ Student Oyster photocard", oyster18PlusStudent)}},
        {QStringLiteral("Greater Manchester"),
         QStringLiteral("Bee Network"),
         QStringLiteral("Contactless"),
         QStringLiteral("Manchester students can use Bee Network and wider regional travelcards depending on "
                        "whether they travel by bus, tram, train, or a mix of all three."),
         {regional(
              "System One Travelcard",
              "All ages. Covers Bus, Tram, and Train travel for students who need multi-mode travel across "
              "Greater Manchester.",
              {QStringLiteral("Review the available Bee Network and System One travel products."),
               QStringLiteral("Choose the pass that matches your travel zones and transport type."),
               QStringLiteral("Buy the travelcard through the official Bee Network route.")},
              "Bee Network smart cards", beeNetworkSmartCards),
          regional(
              "Student travel passes",
              "Student-focused travel passes for regular travel by bus, tram, or train in Greater "
              "Manchester.",
              {QStringLiteral("Check what student discount or pass type fits your route."),
               QStringLiteral("Prepare student proof if required."),
               QStringLiteral("Buy through the official Bee Network or linked travel provider channels.")},
              "Bee Network tickets and passes", beeNetworkTickets)}},
        {QStringLiteral("West Midlands / Birmingham"),
         QStringLiteral("West Midlands Transport"),
         QStringLiteral("Contactless"),
         QStringLiteral(
             "Students around Birmingham and the West Midlands often use Swift and related student "
             "season products for local travel."),
         {regional("Swift card",
                   "All ages. Covers Bus, Tram, and Train travel options in the West Midlands network.",
                   {QStringLiteral("Review the available Swift card types on the official site."),
                    QStringLiteral("Choose the product that matches your bus, tram, or season-ticket needs."),
                    QStringLiteral("Create a Swift account or order the right card through the official "
                                   "process.")},
                   "About Swift", swiftAbout),
          regional(
              "Student season tickets",
              "Student-focused season tickets for regular travel in Birmingham and the wider West Midlands.",
              {QStringLiteral("Check the available student ticket options in your area."),
               QStringLiteral("Match the ticket to your bus, tram, or train pattern."),
               QStringLiteral("Apply or buy through the official Swift or West Midlands transport route.")},
              "Swift tickets", swiftTickets)}},
        {QStringLiteral("Cambridge"),
         QStringLiteral("Stagecoach"),
         QStringLiteral("Contactless"),
         QStringLiteral("Cambridge students often rely on bus travel, so local Stagecoach student passes are "
                        "usually the most practical option."),
         {regional("Bus Pass / Tiger Pass",
                   "All ages. Covers Bus travel and can suit students commuting regularly in and around "
                   "Cambridge.",
                   {QStringLiteral("Check the local Stagecoach student travel products."),
                    QStringLiteral("Compare the available pass type with your weekly travel pattern."),
                    QStringLiteral("Buy the pass through the official Stagecoach route.")},
                   "Stagecoach student travel", stagecoachStudents),
          regional(
              "Student bus pass discounts",
              "Student-focused bus discounts that may be better for regular bus users than pay as you go "
              "fares.",
              {QStringLiteral("Check the latest student discount options for Cambridge routes."),
               QStringLiteral("Prepare student proof if required."),
               QStringLiteral("Ask staff if you want help comparing pass value against contactless "
                              "travel.")},
              "Stagecoach tickets", stagecoachTickets)}},
        {QStringLiteral("Leeds"),
         QStringLiteral("West Yorkshire Metro"),
         QStringLiteral("Contactless"),
         QStringLiteral(
             "Leeds students often mix bus and rail, so MCard products are a useful starting point."),
         {regional("MCard", "All ages. Covers Bus and Train travel depending on the product chosen.",
                   {QStringLiteral("Review the official MCard ticket types."),
                    QStringLiteral("Choose a product based on bus-only or bus-and-rail travel."),
                    QStringLiteral("Buy or top up through the official MCard route.")},
                   "MCard", mcardHome),
          regional("Student MCard",
                   "Student-focused travel support for regular transport use across West Yorkshire.",
                   {QStringLiteral("Check whether the student option fits your institution and travel area."),
                    QStringLiteral("Prepare student details if verification is needed."),
                    QStringLiteral("Buy the ticket through the official MCard or local travel route.")},
                   "MCard tickets", mcardTickets)}},
        {QStringLiteral("Liverpool"),
         QStringLiteral("Merseytravel"),
         QStringLiteral("Contactless"),
         QStringLiteral(
             "Liverpool students may need bus, train, and sometimes ferry coverage, so Merseytravel "
             "products are the right place to start."),
         {regional("Walrus Card",
                   "All ages. Covers Bus, Train, and Ferry options depending on the travel product loaded.",
                   {QStringLiteral("Check the official Walrus and Merseytravel ticket options."),
                    QStringLiteral("Choose the ticket that matches your routes and travel frequency."),
                    QStringLiteral("Set up the card through the official Merseytravel route.")},
                   "Merseytravel tickets", merseytravelTickets),
          regional("Student travel passes",
                   "Student-focused options for regular travel in and around Liverpool.",
                   {QStringLiteral("Review student travel support for your route and study location."),
                    QStringLiteral("Prepare student proof if requested."),
                    QStringLiteral("Buy through the official Merseytravel route.")},
                   "Merseytravel", merseytravelHome)}},
        {QStringLiteral("Glasgow"),
         QStringLiteral("SPT"),
         QStringLiteral("Contactless"),
         QStringLiteral(
             "Glasgow students may combine bus, rail, and subway travel, so multi-network products can "
             "be useful."),
         {regional("ZoneCard / Smartcard",
                   "All ages. Covers Bus, Train, and Subway depending on the zones and products chosen.",
                   {QStringLiteral("Review SPT and local operator ticketing choices."),
                    QStringLiteral("Choose the right zones and transport modes for your regular routes."),
                    QStringLiteral("Apply or buy through the official transport provider route.")},
                   "SPT tickets", sptTickets),
          regional(
              "Student discounts",
              "Discount opportunities vary, so staff can help students compare local transport products in "
              "Glasgow.",
              {QStringLiteral("Check the local student discount offers that apply to your travel type."),
               QStringLiteral("Compare value against contactless and local operator products."),
               QStringLiteral("Ask staff if you want help choosing the best option.")},
              "ScotRail tickets", scotrailTickets)}},
        {QStringLiteral("Other UK cities"),
         QStringLiteral("Local transport authority"),
         QStringLiteral("Contactless"),
         QStringLiteral(
             "Different places in the UK use different transport systems, so students outside the "
             "listed cities should start with the local authority and National Rail where needed."),
         {regional(
             "Local bus, tram, and rail products",
             "Travel cards vary by city, so the best starting point is the local transport authority and "
             "rail provider.",
             {QStringLiteral("Tell staff which city or borough you live in."),
              QStringLiteral("Check the official local transport operator for student travel products."),
              QStringLiteral("Use National Rail for wider regional or intercity travel planning.")},
             "National Rail", nationalRail)}},
    };
    // The list is const and lives until the program's static objects are destroyed, so references
    // to its entries stay valid between calls and need no owner.
    return regions;
}

// Finds a region's guide by walking the table from the start, and returns a reference to the entry
// itself. There is no failure result: a name that matches nothing still yields a guide, so a
// caller that must tell an unknown region apart has to check the returned guide's region against
// the name it asked for.
const TravelRegionGuide& travelRegionGuide(const QString& region) {
    const QList<TravelRegionGuide>& regions = travelRegionGuides();
    // The loop variable has to be a reference. With a copy per round, the return below would hand
    // out a reference to an object that ends with the loop. The comparison is exact and
    // case-sensitive, so "leeds" does not match "Leeds" and a stray space also prevents a match.
    for (const TravelRegionGuide& guide : regions)
        if (guide.region == region)
            return guide;
    // With the present order this is the London entry, so "leeds" gets the London guide, not the
    // "Other UK cities" one at the end. first() requires a list that isn't empty, which the
    // literal table guarantees as long as it keeps one entry.
    return regions.first();
}

// Returns the national railcards, kept apart from the region table because they don't depend on
// where a student lives. It is built once on the first call, under the same start-up condition for
// the guide_links addresses as the region table.
const QList<TravelCardOption>& railcardOptions() {
    using namespace guide_links;
    // Three cards, each with three steps in the order a student takes them: check eligibility,
    // apply on the official site, then use the card. The railcard helper adds the coverage and
    // saving texts, so only the name, description, steps and address are written here.
    static const QList<TravelCardOption> railcards = {
        railcard(
            "16-25 Railcard",
            "A national rail discount card for eligible students and young adults aged 16 to 25.",
            {QStringLiteral("Check that you meet the age or eligibility requirements."),
             QStringLiteral("Apply through the official Railcard website."),
             QStringLiteral("Add the Railcard to your train booking flow and, where possible, connect it to "
                            "local student travel products.")},
            railcard16To25),
        railcard("26-30 Railcard", "A national rail discount card for eligible travellers aged 26 to 30.",
                 {QStringLiteral("Check your age eligibility."),
                  QStringLiteral("Apply through the official Railcard website."),
                  QStringLiteral(
                      "Use it when buying train tickets and ask staff if you want help combining it with "
                      "local transport discounts.")},
                 railcard26To30),
        railcard("Disabled Railcard", "A national rail discount card for eligible disabled travellers.",
                 {QStringLiteral("Check the official eligibility criteria and evidence requirements."),
                  QStringLiteral("Apply through the official Railcard website."),
                  QStringLiteral("Use the Railcard when booking eligible rail travel in the UK.")},
                 railcardDisabled),
    };
    return railcards;
}

// Returns the practical topics that staff help with after arrival. Unlike the travel cards, these
// entries are written out in place without a helper, because the number of links differs from item
// to item and each one carries its own icon.
const QList<PostArrivalSupportItem>& postArrivalSupportItems() {
    using namespace guide_links;
    // Each entry gives a title, a description, an icon from ui::icons, three steps and a list of
    // links. The link list may be empty: the bank account and SIM card items end in {} and send
    // students to staff instead. The GP and National Insurance items have one link, the membership
    // item three and the travel item two. Code that reads these entries must therefore not assume
    // a first link. Here the link labels are written beside their addresses, so a label can change
    // without touching guide_links.
    static const QList<PostArrivalSupportItem> items = {
        {QStringLiteral("Bank account setup"),
         QStringLiteral(
             "We can guide students on the documents commonly needed for UK bank accounts and help "
             "compare practical options."),
         ui::icons::account_balance,
         {QStringLiteral("Prepare passport, visa evidence, proof of address, and student-status documents."),
          QStringLiteral("Ask staff which account options may suit you best as a new international student."),
          QStringLiteral("Keep your UK address and phone number ready before applying.")},
         {}},
        {QStringLiteral("SIM card and mobile setup"),
         QStringLiteral(
             "We help students choose a practical UK SIM option, understand pay-as-you-go vs monthly "
             "plans, and get connected quickly after arrival."),
         ui::icons::sim_card,
         {QStringLiteral("Ask staff which networks work well in your university city."),
          QStringLiteral("Decide whether a pay-as-you-go or contract-style SIM makes more sense for you."),
          QStringLiteral("Keep your passport and UK address details ready in case they are needed.")},
         {}},
        {QStringLiteral("Register with a GP"),
         QStringLiteral("We help students understand how NHS GP registration works and what to prepare when "
                        "signing up locally."),
         ui::icons::local_hospital,
         {QStringLiteral("Find a GP practice near where you live."),
          QStringLiteral("Take your address details and any ID you have available."),
          QStringLiteral("Ask staff if you are unsure which surgery is best near your university.")},
         {{QStringLiteral("NHS GP registration guidance"), nhsGpRegistration}}},
        {QStringLiteral("National Insurance number"),
         QStringLiteral(
             "We can guide students through NI number preparation and when it may be needed for work "
             "in the UK."),
         ui::icons::badge,
         {QStringLiteral("Check whether your work situation requires a National Insurance number."),
          QStringLiteral("Prepare identity and immigration documents before applying."),
          QStringLiteral("Ask staff if you need help understanding the process.")},
         {{QStringLiteral("Apply for NI number"), niNumberApplication}}},
        {QStringLiteral("Beneficial membership cards"),
         QStringLiteral("We help students set up useful beneficial membership cards and student-verification "
                        "platforms that can unlock offers, services, and practical savings."),
         ui::icons::card_membership,
         {QStringLiteral("Set up free student-verification memberships after you arrive."),
          QStringLiteral("Keep your university email and student proof ready for account approval."),
          QStringLiteral(
              "Ask staff which free memberships are the most useful for your city and daily needs.")},
         {{QStringLiteral("UNiDAYS"), unidays},
          {QStringLiteral("Student Beans"), studentBeans},
          {QStringLiteral("TOTUM"), totum}}},
        {QStringLiteral("Travel advice in the UK"),
         QStringLiteral("We provide staff guidance on travelling safely and cost-effectively between your "
                        "accommodation, university, and nearby cities."),
         ui::icons::directions_transit,
         {QStringLiteral("Ask staff which travel apps, routes, and timings are easiest in your area."),
          QStringLiteral("Use Railcard or Oyster discounts where available."),
          QStringLiteral("Plan late-evening and airport journeys carefully if you are new to the city.")},
         {{QStringLiteral("National Rail"), nationalRail},
          {QStringLiteral("TfL journey planning"), tflJourneyPlanner}}},
    };
    // As with the other tables, callers get the shared list itself, and copying the QList shares
    // its data until one side is modified.
    return items;
}
