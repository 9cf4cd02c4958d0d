#include "records/ConsultationAvailabilityConfig.h"

#include "RecordMapTesting.h"

using namespace cloud;
using namespace records;
using namespace recordtesting;

namespace {

Map slotMap(const QString& id, const QString& label, bool available = true) {
    return Map{{"id", id}, {"label", label}, {"isAvailable", available}};
}

QStringList idsOf(const QList<ConsultationSlotDefinition>& slots) {
    QStringList ids;
    for (const ConsultationSlotDefinition& slot : slots)
        ids << slot.id;
    return ids;
}

const QStringList defaultIds{"monday-1000-am", "tuesday-200-pm", "wednesday-1130-am", "thursday-400-pm",
                             "friday-100-pm"};

} // namespace

TEST(ConsultationSlotIdFromLabel, JoinsLettersAndDigitsWithSingleDashes) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Monday, 10:00 AM", "monday-10-00-am"},
        {"  Late slot!  ", "late-slot"},
        {"Friday, 1:00 PM", "friday-1-00-pm"},
        {"--Ünï  code--", "n-code"},
        {"ALL CAPS 9", "all-caps-9"},
    };
    for (const auto& [label, id] : cases)
        EXPECT_EQ(consultationSlotIdFromLabel(label), id) << label.toStdString();
}

TEST(ConsultationSlotIdFromLabel, LabelWithoutLettersOrDigitsGetsATimeIdThatNeverRepeats) {
    FixedClock fixed(nowMicros);
    ScopedClock installed(fixed);
    const QString first = consultationSlotIdFromLabel("!!!");
    ASSERT_TRUE(first.startsWith("slot-")) << first.toStdString();
    EXPECT_GE(first.section(u'-', 1, 1).toLongLong(), nowMicros) << first.toStdString();
    EXPECT_NE(consultationSlotIdFromLabel("   "), first);
}

TEST(ConsultationAvailabilityConfig, DefaultSlotsAreTheFiveBuiltInOnesWithFixedIds) {
    const QList<ConsultationSlotDefinition> slots = defaultConsultationSlots();
    EXPECT_EQ(idsOf(slots), defaultIds);
    QStringList labels;
    for (const ConsultationSlotDefinition& slot : slots) {
        labels << slot.label;
        EXPECT_TRUE(slot.isAvailable);
    }
    EXPECT_EQ(labels, (QStringList{"Monday, 10:00 AM", "Tuesday, 2:00 PM", "Wednesday, 11:30 AM",
                                   "Thursday, 4:00 PM", "Friday, 1:00 PM"}));
    // A new value and an empty document both offer them.
    EXPECT_EQ(ConsultationAvailabilityConfig{}.slots, slots);
    const ConsultationAvailabilityConfig empty = ConsultationAvailabilityConfig::fromMap({});
    EXPECT_EQ(empty.slots, slots);
    EXPECT_TRUE(empty.staffCalendars.isEmpty());
    EXPECT_EQ(empty.guidanceNote, "");
    EXPECT_FALSE(empty.lastUpdated);
}

TEST(ConsultationAvailabilityConfig, SlotReaderTrimsStoredIdsAndDerivesMissingOnes) {
    struct Case {
        Map stored;
        ConsultationSlotDefinition expected;
    };
    const std::vector<Case> cases = {
        {Map{{"label", "Friday, 1:00 PM"}}, {"friday-1-00-pm", "Friday, 1:00 PM", true}},
        {Map{{"id", "  own-id  "}, {"label", "Mon 9"}, {"isAvailable", false}}, {"own-id", "Mon 9", false}},
        {Map{{"id", "   "}, {"label", " Tue 9 "}}, {"tue-9", " Tue 9 ", true}},
        {Map{{"id", Value()}, {"label", "Wed 9"}, {"isAvailable", Value()}}, {"wed-9", "Wed 9", true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsultationSlotDefinition::fromMap(c.stored), c.expected)
            << toText(c.stored).toStdString();
}

TEST(ConsultationAvailabilityConfig, SlotsFallBackFromStoredToOlderLabelsToTheDefaults) {
    struct Case {
        const char* name;
        Map document;
        QStringList ids;
        QStringList labels;
    };
    const std::vector<Case> cases = {
        {"stored slots win, blank labels and non-maps dropped",
         Map{{"slots",
              List{slotMap("a", "Mon 9"), "not a map", slotMap("b", "  "), slotMap("c", "Tue 9", false)}},
             {"availableSlots", List{"Wed 9"}}},
         {"a", "c"},
         {"Mon 9", "Tue 9"}},
        {"older labels when no stored slot is usable",
         Map{{"slots", List{}}, {"availableSlots", List{"Monday, 10:00 AM", 7, " Tue 9 "}}},
         {"monday-10-00-am", "tue-9"},
         {"Monday, 10:00 AM", " Tue 9 "}},
        {"defaults when every label is blank",
         Map{{"slots", List{slotMap("a", ""), slotMap("b", " ")}}},
         defaultIds,
         {}},
    };
    for (const Case& c : cases) {
        const ConsultationAvailabilityConfig config = ConsultationAvailabilityConfig::fromMap(c.document);
        EXPECT_EQ(idsOf(config.slots), c.ids) << c.name;
        if (!c.labels.isEmpty()) {
            QStringList labels;
            for (const ConsultationSlotDefinition& slot : config.slots)
                labels << slot.label;
            EXPECT_EQ(labels, c.labels) << c.name;
        }
    }
}

TEST(ConsultationAvailabilityConfig, CalendarsWithoutStaffEmailAreDroppedAndEmptyOnesGetDefaultSlots) {
    const Map document{
        {"staffCalendars",
         List{Map{{"staffEmail", "  "}, {"staffName", "Nobody"}, {"slots", List{slotMap("a", "Mon 9")}}},
              "not a map",
              Map{{"staffEmail", " One@Velmora.example "},
                  {"staffName", "Advisor One"},
                  {"slots", List{slotMap("a", " "), 5}}},
              Map{{"staffEmail", "two@velmora.example"}, {"slots", List{slotMap("x", "Thu 9")}}}}}};
    const ConsultationAvailabilityConfig config = ConsultationAvailabilityConfig::fromMap(document);
    ASSERT_EQ(config.staffCalendars.size(), 2);
    const StaffConsultationAvailability& one = config.staffCalendars[0];
    EXPECT_EQ(one.staffEmail, " One@Velmora.example ");
    EXPECT_EQ(one.staffName, "Advisor One");
    EXPECT_EQ(one.slots, defaultConsultationSlots());
    EXPECT_EQ(idsOf(config.staffCalendars[1].slots), QStringList{"x"});
    EXPECT_EQ(config.staffCalendars[1].staffName, "");
}

TEST(ConsultationAvailabilityConfig, AvailableSlotsOfferOpenCalendarSlotsWithTheAdvisorName) {
    const auto calendar = [](const QString& name, QList<ConsultationSlotDefinition> slots) {
        StaffConsultationAvailability c;
        c.staffEmail = "one@velmora.example";
        c.staffName = name;
        c.slots = std::move(slots);
        return c;
    };
    const QList<ConsultationSlotDefinition> week{
        {"m", " Mon 9 ", true}, {"t", "Tue 9", false}, {"b", "  ", true}};
    struct Case {
        const char* name;
        QList<StaffConsultationAvailability> calendars;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"named advisor", {calendar(" Advisor One ", week)}, {"Mon 9 \u00b7 Advisor One"}},
        {"blank advisor name", {calendar("  ", week)}, {"Mon 9"}},
        {"duplicates stay", {calendar("A", week), calendar("A", week)}, {"Mon 9 \u00b7 A", "Mon 9 \u00b7 A"}},
        {"no calendar: the open global slots", {}, {"Mon 9"}},
    };
    for (const Case& c : cases) {
        ConsultationAvailabilityConfig config;
        config.slots = week;
        config.staffCalendars = c.calendars;
        EXPECT_EQ(config.availableSlots(), c.expected) << c.name;
    }
}

TEST(ConsultationAvailabilityConfig, MapFormsKeepKeyOrderAndReadBack) {
    ConsultationAvailabilityConfig config;
    config.slots = {{"mon", "Mon 9", true}, {"tue", "Tue 9", false}};
    StaffConsultationAvailability calendar;
    calendar.staffEmail = "one@velmora.example";
    calendar.staffName = "Advisor One";
    calendar.slots = {{"wed", "Wed 9", true}};
    config.staffCalendars = {calendar};
    config.guidanceNote = "Bring your passport.";
    config.lastUpdated = at(1'700'000'000'000);

    const Map map = config.toMap();
    EXPECT_EQ(keysOf(map),
              (QStringList{"slots", "staffCalendars", "availableSlots", "guidanceNote", "lastUpdated"}));
    // Always the server time, whatever the value holds, and the labels on offer now.
    EXPECT_EQ(map["lastUpdated"], Value(ServerTimestamp{}));
    EXPECT_EQ(map["availableSlots"], Value(List{"Wed 9 \u00b7 Advisor One"}));
    EXPECT_EQ(keysOf(*map["staffCalendars"].get<List>()->at(0).get<Map>()),
              (QStringList{"staffEmail", "staffName", "slots"}));
    EXPECT_EQ(keysOf(*map["slots"].get<List>()->at(0).get<Map>()),
              (QStringList{"id", "label", "isAvailable"}));

    ConsultationAvailabilityConfig expected = config;
    expected.lastUpdated.reset(); // the pending server time reads as none
    EXPECT_EQ(ConsultationAvailabilityConfig::fromMap(map), expected);
}

TEST(ConsultationAvailabilityConfig, WrongKindsFailTheReadButWrongListEntriesAreSkipped) {
    const auto readConfig = [](const Map& data) { ConsultationAvailabilityConfig::fromMap(data); };
    const auto readCalendar = [](const Map& data) { StaffConsultationAvailability::fromMap(data); };
    const auto readSlot = [](const Map& data) { ConsultationSlotDefinition::fromMap(data); };
    expectEveryWrongKindFails({
        {"ConsultationAvailabilityConfig", "slots", Value(Map{}), readConfig},
        {"ConsultationAvailabilityConfig", "availableSlots", Value("Mon 9"), readConfig},
        {"ConsultationAvailabilityConfig", "staffCalendars", Value(3), readConfig},
        {"ConsultationAvailabilityConfig", "guidanceNote", Value(true), readConfig},
        {"ConsultationAvailabilityConfig", "lastUpdated", Value("yesterday"), readConfig},
        {"StaffConsultationAvailability", "staffEmail", Value(1), readCalendar},
        {"StaffConsultationAvailability", "staffName", Value(List{}), readCalendar},
        {"StaffConsultationAvailability", "slots", Value("Mon 9"), readCalendar},
        {"ConsultationSlotDefinition", "id", Value(1), readSlot},
        {"ConsultationSlotDefinition", "label", Value(9), readSlot},
        {"ConsultationSlotDefinition", "isAvailable", Value("true"), readSlot},
    });

    // A wrong value inside one slot of a list fails the whole document, unlike a wrong entry.
    EXPECT_THROW(ConsultationAvailabilityConfig::fromMap(Map{{"slots", List{Map{{"label", 9}}}}}),
                 RecordTypeError);
    const Map badCalendarSlot{{"staffEmail", "one@velmora.example"},
                              {"slots", List{Map{{"isAvailable", "no"}}}}};
    EXPECT_THROW(ConsultationAvailabilityConfig::fromMap(Map{{"staffCalendars", List{badCalendarSlot}}}),
                 RecordTypeError);
}
