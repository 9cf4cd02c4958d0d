/*
 * Tests the staff overview tab against a store filled with known records, checking the figures,
 * texts, tile geometry and button states that a user would see. A test seeds cloud documents or
 * sets store records, lets the store notify, waits for the page to settle and then reads the tab
 * through its accessors. A fixed clock makes message ages repeatable. The course pack tests add a
 * fake file picker, so bytes chosen by the test travel through the real button, decoder and import
 * into the stored documents. The offline test and the label test build what they need without the
 * fixture.
 */
#include "StaffPageFixture.h"

#include "cloud/Clock.h"
#include "cloud/Json.h"
#include "shell/ActionItem.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/HeroSummary.h"
#include "shell/MetricCard.h"
#include "staff/CoursePackHelpDialog.h"
#include "staff/StaffOverviewTab.h"
#include "staff/WorkflowRow.h"
#include "store/CatalogImport.h"
#include "store/Formatting.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Button.h"
#include "ui/ElidedLabel.h"
#include "ui/Page.h"
#include "ui/Services.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using cloud::Map;
using cloud::Path;

namespace {

constexpr qint64 nowMicros = 1'760'000'000'000'000;

// Reduces the rows to their counts in display order, so one comparison checks both the figures and
// their places.
QList<int> countsOf(const QList<WorkflowRow*>& rows) {
    QList<int> counts;
    for (const WorkflowRow* row : rows)
        counts.append(row->count());
    return counts;
}

// The age is taken from cloud::Clock, so build messages while the fixture's fixed clock is in
// force. For example, minutesAgo = 10 gives a creation time 600 seconds before the clock's time.
records::BroadcastMessage broadcast(const QString& title, qint64 minutesAgo, bool pinned = false) {
    records::BroadcastMessage message;
    message.title = title;
    message.detail = QStringLiteral("Details of ") + title;
    message.createdAt = cloud::Clock::dateTime().addSecs(-60 * minutesAgo);
    message.pinned = pinned;
    return message;
}

// Member order matters: useClock is built from clock, so clock must be declared first, and it then
// also outlives useClock because members are destroyed in reverse order.
class StaffOverviewTabTest : public StaffPageFixture {
protected:
    ScopedTheme theme;
    cloud::FixedClock clock{nowMicros};
    cloud::ScopedClock useClock{clock};

    // Students at these stages and visa statuses, as the staff loader reads them (again).
    void seedStudents(const QList<std::pair<QString, QString>>& stagesAndVisas) {
        // The number, and so the email and document path, comes from the position in the list,
        // starting at 1. A second call therefore rewrites the earlier students instead of adding
        // to them: six entries followed by seven leave seven students, not thirteen.
        int i = 0;
        for (const auto& [stage, visa] : stagesAndVisas) {
            const QString email = QStringLiteral("student%1@student.example").arg(++i);
            seed(Path{"students", email}, Map{{"name", QStringLiteral("Student %1").arg(i)},
                                              {"email", email},
                                              {"applicationStage", stage},
                                              {"visaStatus", visa}});
        }
        // Before sign-in there is no role and the documents are only seeded; signing in later
        // picks them up. Once someone is signed in, the store must be told to read them again or
        // the tab would keep its old figures.
        if (store->currentRole())
            await(store->loadStudentsFromCloud());
    }

    // A published university the catalogue loads, so a course pack has something to update.
    void seedOxford() {
        // The id must match the one used by the course packs and by storedCourse(), or the imports
        // below would find no university to update.
        seed(Path{"universities", "university-of-oxford"},
             Map{{"name", "University of Oxford"}, {"city", "Oxford"}, {"isPublished", true}});
        await(store->loadCatalogFromCloud());
    }

    // Signs in and shows the tab.
    StaffOverviewTab* openTab(bool mainAdmin) {
        signInStaff(mainAdmin ? adminEmail : staffEmail);
        auto* tab = new StaffOverviewTab(mainAdmin);
        open(scrollingStudentPage(tab));
        settle();
        return tab;
    }
};

// Each filter is trimmed, dropped if it is then empty or exactly "All", and the rest are joined in
// the order stage, country, intake. If nothing is left, the label is "All students".
TEST(BroadcastAudienceLabel, KeepsTheFiltersThatNarrowTheAudience) {
    struct Case {
        const char* stage;
        const char* country;
        const char* intake;
        const char* label;
    };
    // The match with "All" is case-sensitive but comes after trimming: " All " is dropped, while
    // "all" and "ALL" stay as ordinary text. Markup passes through unchanged, so whatever displays
    // the label has to treat it as plain text.
    const Case cases[] = {
        {"All", "  Sri Lanka ", "", "Sri Lanka"},
        {"All", "All", "All", "All students"},
        {"", "  ", "", "All students"},
        {"all", "All", "All", "all"},
        {" All ", "All", "All", "All students"},
        {"Offer received", "Nigeria", "September 2026", "Offer received • Nigeria • September 2026"},
        {"ALL", "India", "All", "ALL • India"},
        {"<b>Visa</b>", "All", "January", "<b>Visa</b> • January"},
    };
    for (const Case& c : cases) {
        records::BroadcastMessage message;
        message.stageFilter = QString::fromUtf8(c.stage);
        message.countryFilter = QString::fromUtf8(c.country);
        message.intakeFilter = QString::fromUtf8(c.intake);
        EXPECT_EQ(broadcastAudienceLabel(message), QString::fromUtf8(c.label))
            << c.stage << "|" << c.country << "|" << c.intake;
    }
}

TEST_F(StaffOverviewTabTest, FiguresCountWhatTheyNameAndFollowTheStoreInPlace) {
    // Near misses are mixed in on purpose. Only the two exact "Discovery" entries and "CAS and
    // visa" count as stages, and only "In progress" with a capital counts as visa support, so the
    // six students give one visa case.
    seedStudents({{"Discovery", "Not started"},
                  {"Discovery", "In progress"},
                  {"CAS and visa", "in progress"},
                  {"Planning", "Not started"},
                  {"discovery", "Approved"},
                  {"Ready to travel ", "Not started"}});
    // The default status of a new record counts as scheduled. The copies with "Cancelled" and
    // lower-case "scheduled" do not, so these three records make one consultation to review.
    records::ConsultationRecord scheduled;
    scheduled.id = QStringLiteral("c1");
    records::ConsultationRecord cancelled = scheduled;
    cancelled.id = QStringLiteral("c2");
    cancelled.status = QStringLiteral("Cancelled");
    records::ConsultationRecord lowerCase = scheduled;
    lowerCase.id = QStringLiteral("c3");
    lowerCase.status = QStringLiteral("scheduled");
    StaffOverviewTab* tab = openTab(false);
    // The consultations go in after the tab is open, so the figure below has to come from a redraw
    // on notification and not from the first build.
    StoreTestAccess::setConsultations(*store, {scheduled, cancelled, lowerCase});
    store->notifyListeners();
    settle();
    // Figures that depend on the store's own rules are compared with the store's answer. The test
    // then pins which figure appears under which name, without fixing how the store counts it.
    EXPECT_EQ(
        statsOf(tab->hero()),
        (QStringList{"Students=6", "Applications=" + QString::number(store->totalApplicationCaseCount()),
                     "Leads=0", "Open tasks=0"}));
    // Exact stages only: "Planning", "discovery" and a padded stage count nowhere.
    EXPECT_EQ(countsOf(tab->pipelineRows()), (QList<int>{2, 0, 0, 0, 0, 1, 0}));
    QStringList stages;
    for (const WorkflowRow* row : tab->pipelineRows())
        stages << row->label()->text();
    // Ties the positions in the count lists to stage names: the rows must follow pipelineStages()
    // in the same order.
    EXPECT_EQ(stages, StaffOverviewTab::pipelineStages());
    EXPECT_EQ(countsOf(tab->snapshotRows()),
              (QList<int>{store->submittedApplicationCaseCount(), store->offerStageApplicationCaseCount(),
                          store->casIssuedApplicationCaseCount(), store->visaReadyCount()}));

    QStringList metricLabels;
    // The grid hands out plain widgets and the cast is unchecked, so this holds only while the
    // metric grid contains nothing but MetricCard tiles.
    for (QWidget* tile : tab->metricGrid()->tiles())
        metricLabels << static_cast<MetricCard*>(tile)->metric().label;
    EXPECT_EQ(metricLabels, (QStringList{"Applications in progress", "Offers received", "Visa-ready students",
                                         "Accommodation cases", "Open support cases"}));

    // Reads the action items afresh at each call, so the same lambda serves before and after the
    // change.
    const auto details = [tab] {
        QStringList all;
        for (const ActionItem* item : tab->actionItems())
            all << item->titleLabel()->text() + ": " + item->detailLabel()->text();
        return all;
    };
    EXPECT_EQ(
        details(),
        (QStringList{"Students missing documents: " + QString::number(store->pendingDocumentCount()) +
                         " required uploads are still outstanding across active students.",
                     "Consultations to review: 1 consultations are currently scheduled.",
                     "Visa support in progress: 1 students currently need visa guidance.",
                     "Automated reminders live: " + QString::number(store->allAutomatedReminders().size()) +
                         " active reminders are currently tracking deadlines, missing documents, deposits, "
                         "CAS, visa, or arrival preparation."}));

    // A change redraws in place: the same header, rows and tiles show the new figures.
    const QList<QWidget*> heroTiles = tab->hero()->tiles();
    const QList<WorkflowRow*> rows = tab->pipelineRows();
    const QList<QWidget*> metricTiles = tab->metricGrid()->tiles();
    // The first six entries overwrite the earlier students and the seventh adds one. Now
    // Discovery, Counselling, Offer received and the unpadded "Ready to travel" have one student
    // each, and two visas are in progress. The padded stage still counts nowhere.
    seedStudents({{"Discovery", "In progress"},
                  {"Offer received", "In progress"},
                  {"Counselling", "x"},
                  {"Planning", "x"},
                  {"discovery", "x"},
                  {"Ready to travel ", "x"},
                  {"Ready to travel", "x"}});
    // The lambda is called on the spot to build a fourth record inside the list. It keeps the
    // default status, which raises the scheduled count from 1 to 2.
    StoreTestAccess::setConsultations(*store, {scheduled, cancelled, lowerCase, [&] {
                                                   records::ConsultationRecord another = scheduled;
                                                   another.id = QStringLiteral("c4");
                                                   return another;
                                               }()});
    store->notifyListeners();
    settle();
    // These lists hold pointers, so equality means the very same widgets are still there, not
    // merely equal-looking ones.
    EXPECT_EQ(tab->hero()->tiles(), heroTiles);
    EXPECT_EQ(statsOf(tab->hero()).first(), "Students=7");
    EXPECT_EQ(tab->pipelineRows(), rows);
    EXPECT_EQ(countsOf(tab->pipelineRows()), (QList<int>{1, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(details()[1], "Consultations to review: 2 consultations are currently scheduled.");
    EXPECT_EQ(details()[2], "Visa support in progress: 2 students currently need visa guidance.");
    // A notification that changes no figure keeps every tile.
    const QList<QWidget*> newTiles = tab->metricGrid()->tiles();
    // Across the change only the number of metric tiles has to hold. Their identity is checked
    // next, against a list taken after the change.
    EXPECT_EQ(newTiles.size(), metricTiles.size());
    store->notifyListeners();
    settle();
    EXPECT_EQ(tab->metricGrid()->tiles(), newTiles);
}

// The nine messages are 10 to 90 minutes old and are handed over newest first, so the limit of
// eight drops "Update 9". The pinned message stays second: pinning changes its look, not its
// place.
TEST_F(StaffOverviewTabTest, BroadcastsShowTheNewestEightWithPinnedLookAndPlainText) {
    StaffOverviewTab* tab = openTab(false);
    EXPECT_TRUE(tab->broadcastTiles().isEmpty());
    // isVisibleTo() asks whether the label would show when the window does, so a hidden parent in
    // between counts as hidden too.
    ASSERT_TRUE(tab->broadcastEmptyText()->isVisibleTo(&window));
    EXPECT_EQ(tab->broadcastEmptyText()->text(), "No broadcast updates have been sent yet.");

    QList<records::BroadcastMessage> nine;
    for (int i = 1; i <= 9; ++i)
        nine.append(broadcast(QStringLiteral("Update %1").arg(i), i * 10, i == 2));
    nine[0].title = QStringLiteral("<b>Visa</b> & CAS");
    // The spaces around the country and the empty intake must vanish from the audience chip,
    // leaving just "Sri Lanka".
    nine[0].countryFilter = QStringLiteral(" Sri Lanka ");
    nine[0].intakeFilter.clear();
    StoreTestAccess::setBroadcasts(*store, nine);
    store->notifyListeners();
    settle();

    const QList<QWidget*> tiles = tab->broadcastTiles();
    // An assertion that stops the test, because the tiles are indexed below and a shorter list
    // would be read past its end.
    ASSERT_EQ(tiles.size(), StaffOverviewTab::shownBroadcasts);
    EXPECT_FALSE(tab->broadcastEmptyText()->isVisibleTo(&window));
    QStringList titles;
    for (QWidget* tile : tiles)
        titles << tile->findChildren<ui::ElidedLabel*>().first()->text();
    EXPECT_EQ(titles.first(), "<b>Visa</b> & CAS");
    EXPECT_EQ(titles.last(), "Update 8");
    EXPECT_FALSE(titles.contains("Update 9"));
    // Data shows as plain text, the first tile's audience and age in its chips.
    const QStringList first = texts(tiles[0]);
    EXPECT_TRUE(first.contains("Sri Lanka")) << first.join("|").toStdString();
    EXPECT_TRUE(first.contains(formatLastSeen(nine[0].createdAt))) << first.join("|").toStdString();
    EXPECT_FALSE(first.contains("Pinned"));
    // A QLabel left at its default format guesses whether its text is rich, and would render the
    // title's tags as bold. Every label in the tile must therefore be set to plain text
    // explicitly.
    for (auto* l : tiles[0]->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    EXPECT_TRUE(texts(tiles[1]).contains("Pinned"));
    // The cast is unchecked and relies on broadcast tiles being GradientFrame widgets. A pinned
    // tile has a single opaque colour, an ordinary one a translucent first colour.
    auto* pinned = static_cast<ui::GradientFrame*>(tiles[1]);
    EXPECT_EQ(pinned->colors(), QList<QColor>{QColor(0xFF, 0xF7, 0xE7)});
    // QColor keeps alpha as an integer, so 0.78 may come back slightly rounded; the tolerance is
    // wider than one step of 1/255.
    EXPECT_NEAR(static_cast<ui::GradientFrame*>(tiles[0])->colors().first().alphaF(), 0.78, 0.005);

    // The same broadcasts again keep their tiles.
    store->notifyListeners();
    settle();
    // Comparing pointers shows that an unchanged notification does not rebuild the tiles.
    EXPECT_EQ(tab->broadcastTiles(), tiles);
}

// At 620 px the row splits into two tiles with a 16 px gap: (620 - 16) / 2 = 302, so the second
// starts at 302 + 16 = 318. One pixel less gives a single column in which each tile takes the full
// 619 px.
TEST_F(StaffOverviewTabTest, ActionQueueSetsTwoTilesToARowFrom620Pixels) {
    StaffOverviewTab* tab = openTab(false);
    AdaptiveWrapGrid* queue = tab->actionQueue();
    const auto geometries = [&](int width) {
        // The height is derived from the same width, so the queue has room for its rows before the
        // tile positions are read.
        queue->resize(width, queue->heightForWidth(width));
        QList<QRect> all;
        for (QWidget* tile : queue->tiles())
            all << tile->geometry();
        return all;
    };
    const QList<QRect> narrow = geometries(619);
    for (const QRect& tile : narrow) {
        EXPECT_EQ(tile.x(), 0);
        EXPECT_EQ(tile.width(), 619);
    }
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so the strict
    // comparison means the tiles do not overlap.
    EXPECT_LT(narrow[0].bottom(), narrow[1].top());

    const QList<QRect> wide = geometries(620);
    EXPECT_EQ(wide[0], QRect(0, 0, 302, wide[0].height()));
    EXPECT_EQ(wide[1].x(), 318);
    EXPECT_EQ(wide[1].width(), 302);
    EXPECT_EQ(wide[1].y(), 0);
    EXPECT_EQ(wide[2].x(), 0);
    // Rows are 4 px apart.
    EXPECT_EQ(wide[2].y(), std::max(wide[0].height(), wide[1].height()) + 4);
    // Never three, however wide.
    EXPECT_EQ(geometries(1600)[2].x(), 0);

    // In the window, the queue takes the width its section gives it.
    resizeWindow(390, 844);
    // The window is 390 px wide, below the two-column limit, so every tile must be as wide as the
    // queue itself.
    for (QWidget* tile : queue->tiles())
        EXPECT_EQ(tile->width(), queue->width());
}

TEST_F(StaffOverviewTabTest, SourceLineFollowsTheCatalogue) {
    StaffOverviewTab* tab = openTab(true);
    EXPECT_EQ(tab->sourceLine()->text(), "Catalogue source: waiting for live Velmora backend data");
    // The catalogue is loaded after the tab is shown, so the line has to change in place from
    // waiting to live.
    seedOxford();
    settle();
    EXPECT_EQ(tab->sourceLine()->text(), "Catalogue source: Velmora backend");
}

// Runs without the fixture, so it sets up the theme, zero-length animations and a store with no
// backend itself. The scope refers to the store and must be declared after it.
TEST(StaffOverviewOffline, OnlyTheFormatIsOfferedWithoutTheBackend) {
    ScopedTheme theme;
    ui::ScopedDurationScale instant{0};
    VelmoraStore offline(false, nullptr);
    VelmoraScope scope{offline};
    for (bool mainAdmin : {true, false}) {
        QWidget window;
        window.resize(1280, 720);
        auto* page = scrollingStudentPage(new StaffOverviewTab(mainAdmin));
        // The window becomes the page's owner, so each pass of the loop destroys its page and tab
        // together with the window.
        page->setParent(&window);
        page->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        auto* tab = page->findChild<StaffOverviewTab*>();
        EXPECT_EQ(tab->sourceLine()->text(), "Catalogue source: local development data");
        // A tab that is not for the main administrator has no import buttons and returns null for
        // them, so the remaining checks must be skipped.
        if (!mainAdmin) {
            EXPECT_EQ(tab->syncButton(), nullptr);
            continue;
        }
        EXPECT_FALSE(tab->syncButton()->isEnabled());
        EXPECT_FALSE(tab->ukListButton()->isEnabled());
        EXPECT_FALSE(tab->coursePackButton()->isEnabled());
        // Showing the format needs no backend, which is why this button stays enabled while the
        // three imports are off.
        EXPECT_TRUE(tab->formatButton()->isEnabled());
    }
}

TEST_F(StaffOverviewTabTest, OnlyTheMainAdministratorIsOfferedTheCatalogueActions) {
    StaffOverviewTab* tab = openTab(false);
    // The buttons are absent, not just disabled: the accessors return null and a search by text
    // finds nothing. A sentence explains why.
    EXPECT_EQ(tab->syncButton(), nullptr);
    EXPECT_EQ(tab->formatButton(), nullptr);
    EXPECT_NE(label("Catalogue management is available only to the main admin account."), nullptr);
    EXPECT_EQ(button("Course Pack Format"), nullptr);
}

TEST_F(StaffOverviewTabTest, CatalogueImportsDisableEveryImportWhileAnyRuns) {
    StaffOverviewTab* tab = openTab(true);
    const QList<ui::Button*> imports = {tab->syncButton(), tab->ukListButton(), tab->coursePackButton()};
    for (ui::Button* b : imports)
        EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(tab->syncButton()->text(), "Sync Prepared Catalogue");

    // Seen at every refresh of the run.
    QSet<QString> syncTexts;
    bool allDisabledWhileBusy = true;
    // The check is put off by a zero timer so that the tab's own handlers for the same signal have
    // run before the buttons are read. With the tab as context, a pending check is dropped if the
    // tab is destroyed.
    QObject::connect(store.get(), &VelmoraStore::changed, tab, [&] {
        QTimer::singleShot(0, tab, [&] {
            if (!store->catalogImportInProgress())
                return;
            syncTexts << tab->syncButton()->text();
            for (ui::Button* b : imports)
                allDisabledWhileBusy = allDisabledWhileBusy && !b->isEnabled();
        });
    });
    struct Case {
        ui::Button* button;
        const char* done;
    };
    for (const Case& c : {Case{tab->syncButton(), "Velmora backend catalogue sync complete."},
                          Case{tab->ukListButton(), "Official UK university list imported."}}) {
        SCOPED_TRACE(c.done);
        click(c.button);
        // The button must already be disabled when the click returns, so a second click cannot
        // start another import.
        EXPECT_FALSE(c.button->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return messages().contains(QString::fromUtf8(c.done)); }));
        settle();
        for (ui::Button* b : imports)
            EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(tab->syncButton()->text(), "Sync Prepared Catalogue");
    }
    // The set also proves that the observer ran during a busy store; without that, the flag
    // checked next would still hold its initial true. Any other text seen in either run would add
    // an entry and fail.
    EXPECT_EQ(syncTexts, QSet<QString>{"Syncing catalogue..."});
    EXPECT_TRUE(allDisabledWhileBusy);
    EXPECT_TRUE(store->catalogLoaded());
    EXPECT_EQ(tab->sourceLine()->text(), "Catalogue source: Velmora backend");
}

TEST_F(StaffOverviewTabTest, AFailedSeedShowsNothingAndFreesTheButtons) {
    StaffOverviewTab* tab = openTab(true);
    // The second write fails, so the seed breaks partway and not at its start. No message is
    // expected, so the wait watches the store's flag and the button instead.
    owner().failNthWrite(2);
    click(tab->syncButton());
    ASSERT_TRUE(
        waitUntil([&] { return !store->catalogImportInProgress() && tab->syncButton()->isEnabled(); }));
    settle();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    EXPECT_TRUE(tab->coursePackButton()->isEnabled());
    EXPECT_EQ(tab->syncButton()->text(), "Sync Prepared Catalogue");
}

// The course pack import, with a file picker that hands over the given bytes (or reports another size).
class CoursePackImportTest : public StaffOverviewTabTest {
protected:
    // The picker reads this when it is called, not when it is built, so a test can assign new
    // bytes before each import.
    QByteArray file;
    // When unset, the picker reports the real size of the file. Setting it lets a test make the
    // reported size disagree with the bytes.
    std::optional<qint64> reportedSize;
    int reads = 0;
    QStringList filters;
    // Declared after the fields its lambdas use, and built from the current services so that only
    // the file picker is replaced.
    ui::ScopedServices services{[this] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [this](QWidget*, const QString&,
                               const QString& filter) -> std::optional<ui::PickedFile> {
            filters << filter;
            ui::PickedFile picked;
            picked.name = QStringLiteral("pack.json");
            picked.size = reportedSize.value_or(file.size());
            picked.read = [this](qint64 limit) -> std::optional<QByteArray> {
                ++reads;
                // Hands back up to one byte more than the limit. That extra byte lets the caller
                // tell a file exactly at the limit from one that exceeds it, without copying the
                // rest.
                return file.left(limit + 1);
            };
            return picked;
        };
        return fake;
    }()};

    cloud::DocumentSnapshot storedCourse(const char* slug) {
        return stored(Path{"universities", "university-of-oxford", "courses", QString::fromUtf8(slug)});
    }

    // Imports the file and answers the message it ended with.
    QString importFile(StaffOverviewTab* tab) {
        // Remembering the count lets one test import several times: the message at index "before"
        // is the first one that this click produced.
        const qsizetype before = messages().size();
        click(tab->coursePackButton());
        // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
        // If no message arrives in time, value(before) below yields an empty string instead of
        // reading past the end.
        EXPECT_TRUE(waitUntil([&] { return messages().size() > before; }, 60000));
        settle();
        EXPECT_FALSE(store->catalogImportInProgress());
        EXPECT_TRUE(tab->coursePackButton()->isEnabled());
        EXPECT_TRUE(tab->syncButton()->isEnabled());
        return messages().value(before);
    }
};

// One complete course, one lacking required fields and one university that is not in the
// catalogue: this gives 1 course imported into 1 university, with 2 rows skipped.
const char* const oxfordPack = R"({"universities": [
  {"university_id": "university-of-oxford", "university_name": "University of Oxford", "courses": [
    {"course_name": "MSc Statistical Science", "level": "Postgraduate", "duration": "10 months",
     "fee": "GBP 34500", "summary": "Advanced statistical modelling."},
    {"course_name": "MSc Missing Fields"}]},
  {"university_name": "University of Nowhere", "courses": []}]})";

TEST_F(CoursePackImportTest, AGoodPackImportsAndSaysWhatItDid) {
    StaffOverviewTab* tab = openTab(true);
    seedOxford();
    file = oxfordPack;
    EXPECT_EQ(importFile(tab),
              "Imported 1 courses into 1 existing universities and skipped 2 unmatched or invalid rows.");
    EXPECT_EQ(filters, QStringList{"Course pack (*.json)"});
    EXPECT_TRUE(storedCourse("msc-statistical-science").exists);

    // A byte-order mark and 50 MB of blank space around the same pack still import.
    file = QByteArray("\xEF\xBB\xBF") + QByteArray(50 * 1024 * 1024, ' ') +
           R"([{"university_id": "university-of-oxford", "courses": [{"course_name": "BSc Law",
               "level": "Undergraduate", "duration": "3 years", "fee": "GBP 30000", "summary": "Law."}]}])";
    // This pack is a bare array instead of an object with a universities list, and both forms are
    // accepted. With nothing skipped, the sentence leaves out its second half.
    EXPECT_EQ(importFile(tab), "Imported 1 courses into 1 existing universities.");
    EXPECT_TRUE(storedCourse("bsc-law").exists);
}

TEST_F(CoursePackImportTest, EveryBadFileEndsInItsSentenceAndChangesNothing) {
    StaffOverviewTab* tab = openTab(true);
    seedOxford();
    const QString shape =
        QStringLiteral("Course pack must be a universities array or an object with a universities array.");
    // A pack that would import, behind each fault.
    const QByteArray good = oxfordPack;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    // The pack is plain ASCII, so following each byte with a zero byte gives its little-endian
    // UTF-16 form. The two bytes in front are the byte-order mark, which the later case removes
    // with mid(2).
    QByteArray utf16;
    utf16.append("\xFF\xFE");
    for (char c : good)
        utf16.append(c).append('\0');
    // The first four cases are valid JSON of the wrong shape and get the shape sentence. Bad
    // syntax, a truncated file, a broken UTF-8 sequence and an empty file share the JSON sentence,
    // while UTF-16 and excessive nesting have their own.
    const QList<Case> cases = {
        {"a top-level number", "42", shape},
        {"a top-level text", R"("universities")", shape},
        {"an object without the list", R"({"courses": []})", shape},
        {"a list that is not one", R"({"universities": {"a": 1}})", shape},
        {"not JSON", "universities: oxford", "The file is not valid JSON."},
        {"cut short", good.left(good.size() / 2), "The file is not valid JSON."},
        {"not UTF-8", QByteArray(R"([{"university_name": "Oxf)") + "\xC3\x28" + R"(ord", "courses": []}])",
         "The file is not valid JSON."},
        {"UTF-16 with its mark", utf16,
         "The file is saved as UTF-16 text. Save it as UTF-8 and import it again."},
        {"UTF-16 without it", utf16.mid(2),
         "The file is saved as UTF-16 text. Save it as UTF-8 and import it again."},
        {"nested too deep", QByteArray(100000, '[') + QByteArray(100000, ']'),
         QStringLiteral("The file nests lists or objects more than %1 levels deep.")
             .arg(cloud::maximumJsonDepth)},
        {"empty", "", "The file is not valid JSON."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on the same tab and store, so each failure must also leave the importer
        // ready for the next file.
        file = c.bytes;
        EXPECT_EQ(importFile(tab), c.message);
        EXPECT_FALSE(storedCourse("msc-statistical-science").exists);
    }
    // The stored documents were checked inside the loop; this checks that the loaded catalogue
    // gained no courses either.
    ASSERT_TRUE(store->universityById("university-of-oxford"));
    EXPECT_EQ(store->universityById("university-of-oxford")->courses.size(), 0u);
}

TEST_F(CoursePackImportTest, AFileOverTheCapIsRefusedUnreadOrWhenItGrew) {
    StaffOverviewTab* tab = openTab(true);
    seedOxford();
    file = oxfordPack;
    // Only the reported size is over the cap; the bytes are a pack that would import. The read
    // count of 0 shows that the size alone led to the refusal.
    reportedSize = maximumCourseFileBytes + 1;
    EXPECT_EQ(importFile(tab), courseFileTooLargeSentence());
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(courseFileTooLargeSentence().startsWith("The file is larger than 64 MB."));

    // Small when chosen, past the cap when read: the bytes read stop one past it.
    reportedSize = 10;
    file = QByteArray(maximumCourseFileBytes + 100, ' ');
    EXPECT_EQ(importFile(tab), courseFileTooLargeSentence());
    // The counter was 0 after the first import, so 1 means that this file was opened once and
    // refused on its contents.
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(storedCourse("msc-statistical-science").exists);
}

TEST_F(CoursePackImportTest, ACancelledChoiceSaysNothing) {
    StaffOverviewTab* tab = openTab(true);
    // Replaces the fixture's picker with one that returns an empty optional, which stands for a
    // cancelled choice.
    ui::ScopedServices cancelled{[] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [](QWidget*, const QString&, const QString&) {
            return std::optional<ui::PickedFile>();
        };
        return fake;
    }()};
    // importFile() cannot be used here: it waits for a message, and a cancelled choice must not
    // produce one.
    click(tab->coursePackButton());
    settle();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(tab->coursePackButton()->isEnabled());
}

TEST_F(CoursePackImportTest, ATabClosedDuringTheImportIsLeftAloneAndThePackStillLands) {
    StaffOverviewTab* tab = openTab(true);
    seedOxford();
    // The leading blank space makes decoding take longer, so the tab can be closed while the
    // import is still under way. The tab pointer must not be used after that.
    file = QByteArray(20 * 1024 * 1024, ' ') + oxfordPack;
    click(tab->coursePackButton());
    // Closed while the pool decodes.
    stack->replaceAll(new QWidget);
    ASSERT_TRUE(waitUntil([&] { return storedCourse("msc-statistical-science").exists; }, 60000));
    // The course can be stored before the run is finished, so the test also waits for the store's
    // flag. Only then does an empty message list show that nothing was reported for the closed
    // tab.
    ASSERT_TRUE(waitUntil([&] { return !store->catalogImportInProgress(); }));
    settle();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
}

TEST_F(StaffOverviewTabTest, CoursePackFormatOpensItsHelpFollowingTheWindow) {
    StaffOverviewTab* tab = openTab(true);
    click(tab->formatButton());
    // The cast gives null both when no dialog is open and when it is of another type, so the
    // assertion covers both before help is used.
    auto* help = qobject_cast<CoursePackHelpDialog*>(ui::openDialog(&window));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), "Multi-university course pack");
    EXPECT_EQ(help->width(), int(responsiveDialogWidth(QSizeF(1280, 720), 680)));
    const QString text = help->introLabel()->text();
    EXPECT_TRUE(text.startsWith("Use one JSON file with a universities array."));
    EXPECT_TRUE(text.contains("Best practice:\n- use university_id whenever possible\n"));
    EXPECT_TRUE(text.endsWith("\n\nExample:"));
    EXPECT_TRUE(help->introLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(help->exampleBox()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The example is a pack the importer reads.
    const QString example = help->exampleBox()->toPlainText();
    EXPECT_TRUE(example.contains("\n          \"tags\": [\"Statistics\", \"Data\"]\n"));
    // Passing the example through the importer's own decoder makes this test fail if the help text
    // stops being valid input. The second university deliberately has no id.
    const auto pack = decodeImportJson(example.toUtf8());
    ASSERT_EQ(pack["universities"].size(), 2u);
    EXPECT_EQ(pack["universities"][0]["courses"][0]["documents_required"].size(), 3u);
    EXPECT_FALSE(pack["universities"][1].contains("university_id"));

    resizeWindow(390, 844);
    // The dialog stays open during the resize, so its width must be worked out again from the new
    // window size and not kept from when it opened.
    EXPECT_EQ(help->width(), int(responsiveDialogWidth(QSizeF(390, 844), 680)));
    EXPECT_LE(help->geometry().right(), 390);
    click(button("Close", help));
    EXPECT_EQ(ui::openDialog(&window), nullptr);
}

} // namespace
