// The staff catalogue tab offscreen at 1280x720 over 500 universities (10,000 courses) and 500 listings,
// plus one university of 1,000 courses, loaded by a signed-in staff member from a real, access-checked
// data folder.
// Target: applying a search query (both kinds filtered, the window of cards updated, the page painted)
// under 16 ms median.
// Target: the tab's refresh after a store notification that changed no catalogue list, painted, under
// 16 ms median.
// Reported: opening the course list of the university with 1,000 courses, painted.

#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "staff/StaffCatalogAdminSection.h"
#include "staff/UniversityAdminCard.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int universityCount = 500;
constexpr int listingCount = 500;
constexpr int largeCourseCount = 1'000;
const QString largeId = QStringLiteral("large-university");

// The shared catalogue and the large university, loaded by a signed-in staff member.
class CatalogueData {
public:
    CatalogueData()
        : folder_(universityCount, listingCount) {
        records::University large = bench::catalogueUniversity(universityCount);
        large.id = largeId;
        large.name = QStringLiteral("Grand Course University");
        cloud::WriteBatch batch;
        batch.set(cloud::Path{"universities", large.id}, large.toMap());
        for (int i = 0; i < largeCourseCount; ++i) {
            records::Course course = bench::catalogueCourse(universityCount, i);
            course.name += QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0'));
            batch.set(cloud::Path{"universities", large.id, "courses", course.slug()}, course.toMap());
        }
        folder_.commit(batch);
        store_ = std::make_unique<VelmoraStore>(true, &folder_.backend());
        // A failed sign-in leaves the catalogue unread, which isLoaded reports.
        QString error;
        QCoro::waitFor(bench::settle(store_->signInStaff(bench::staffEmail, bench::password), error));
        if (error.isEmpty())
            QCoro::waitFor(store_->ensureCatalogLoaded());
    }

    VelmoraStore& store() { return *store_; }

private:
    bench::CatalogueDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
};

CatalogueData& catalogueData() {
    static CatalogueData data;
    return data;
}

using bench::median;
using bench::settleEvents;

bool isLoaded(benchmark::State& state, VelmoraStore& store) {
    if (store.universities().size() == universityCount + 1 && store.accommodations().size() == listingCount &&
        store.universityById(largeId) && store.universityById(largeId)->courses.size() == largeCourseCount)
        return true;
    state.SkipWithError("the staff load did not read the whole catalogue");
    return false;
}

// The tab in its scrolling page, in a window of the desktop size.
class Window {
public:
    explicit Window(VelmoraStore& store)
        : scope_(store) {
        ui::applyTheme(*qApp);
        stack_ = new ui::PageStack(&window_);
        window_.resize(1280, 720);
        stack_->setGeometry(0, 0, 1280, 720);
        window_.show();
        page_ = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(), 0);
        section_ = new StaffCatalogAdminSection;
        page_->add(section_);
        stack_->push(page_);
        settleEvents();
        paint();
    }
    ~Window() {
        stack_->pop();
        settleEvents();
    }

    StaffCatalogAdminSection* section() const { return section_; }
    void paint() { page_->viewport()->repaint(); }
    // Types the query and lets the search apply it at once.
    void search(const QString& query) {
        section_->searchTimer()->setInterval(0);
        section_->searchField()->lineEdit()->setText(query);
        while (section_->searchTimer()->isActive())
            QCoreApplication::processEvents();
    }

private:
    VelmoraScope scope_;
    QWidget window_;
    ui::PageStack* stack_ = nullptr;
    ui::ScrollColumn* page_ = nullptr;
    StaffCatalogAdminSection* section_ = nullptr;
};

void BM_ApplyQuery(benchmark::State& state) {
    VelmoraStore& store = catalogueData().store();
    if (!isLoaded(state, store))
        return;
    Window window(store);
    // Each query changes which entries match, from all of them to a handful and back.
    const QStringList queries = {QStringLiteral("london"),        QStringLiteral("university 1"),
                                 QStringLiteral("leeds"),         QString(),
                                 QStringLiteral("university 12"), QStringLiteral("glasgow"),
                                 QStringLiteral("house 4"),       QStringLiteral("cardiff")};
    window.search(QStringLiteral("university 123"));
    if (window.section()->universityCards().size() != 1) {
        state.SkipWithError("the search did not narrow the list");
        return;
    }
    std::vector<double> samples;
    int at = 0;
    for (auto _ : state) {
        const QString& query = queries[at++ % queries.size()];
        QElapsedTimer timer;
        timer.start();
        window.search(query);
        window.paint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_ApplyQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(80);

void BM_RefreshWithoutCatalogueChange(benchmark::State& state) {
    VelmoraStore& store = catalogueData().store();
    if (!isLoaded(state, store))
        return;
    Window window(store);
    const int before = window.section()->entryRefreshes();
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Q_EMIT store.changed();
        // The coalesced refresh runs on the next turn of the event loop.
        QCoreApplication::processEvents();
        window.paint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    if (window.section()->entryRefreshes() != before)
        state.SkipWithError("a notification without a catalogue change worked the entries out again");
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_RefreshWithoutCatalogueChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_OpenLargeUniversity(benchmark::State& state) {
    VelmoraStore& store = catalogueData().store();
    if (!isLoaded(state, store))
        return;
    Window window(store);
    window.search(QStringLiteral("grand course"));
    UniversityAdminCard* card = window.section()->universityCard(largeId);
    if (!card) {
        state.SkipWithError("the large university is not shown");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        card->toggleCourses();
        QCoreApplication::processEvents();
        window.paint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        card->toggleCourses();
        settleEvents();
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_OpenLargeUniversity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
