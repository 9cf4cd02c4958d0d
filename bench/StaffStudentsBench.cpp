// The staff students tab offscreen at 1280x720 over 1,000 loaded students, each with 10 staff notes,
// 10 contact-log entries, 10 shared documents, 5 application cases and 7 uploaded documents, loaded from
// a real, access-checked data folder.
// Target: one search keystroke (filter, order and model update, then the page painted) under 16 ms median.
// Target: the tab's refresh after one store change (one student's upload), painted, under 16 ms median.
// Reported: the tab's creation, first paint included.

#include "StaffDataFolder.h"

#include "records/StudentApplicationCase.h"
#include "staff/StaffStudentsTab.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using staffbench::studentCount;

constexpr int casesPerStudent = 5;
constexpr int uploadsPerStudent = 7;

QString emailOf(int i) {
    return QStringLiteral("student%1@student.example").arg(i, 4, 10, QLatin1Char('0'));
}

// The shared folder grown with the cases and uploads, loaded by a signed-in staff member.
class StudentsData {
public:
    StudentsData() {
        cloud::WriteBatch batch;
        for (int i = 0; i < studentCount; ++i) {
            const QString email = emailOf(i);
            cloud::Map data = staffbench::studentData(email, i);
            cloud::List cases;
            for (int c = 0; c < casesPerStudent; ++c) {
                records::StudentApplicationCase applicationCase;
                applicationCase.id = QStringLiteral("case-%1").arg(c);
                applicationCase.universityId = QStringLiteral("u-%1").arg(c);
                applicationCase.universityName = QStringLiteral("University %1").arg(c);
                applicationCase.courseName = QStringLiteral("MSc Subject %1").arg(c);
                applicationCase.deadline = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + qint64(c) * 86'400'000);
                applicationCase.documentChecklist = {{QStringLiteral("Passport copy"), QStringLiteral("Received"), {}},
                                                     {QStringLiteral("Financial evidence"), QStringLiteral("Pending"), {}}};
                cases.emplace_back(applicationCase.toMap());
            }
            data.set("applicationCases", cases);
            cloud::Map uploads;
            for (int u = 0; u < uploadsPerStudent; ++u)
                uploads.set(QStringLiteral("Document %1").arg(u), QStringLiteral("document-%1.pdf").arg(u));
            data.set("uploadedDocuments", uploads);
            batch.set(cloud::Path{"students", email}, data);
        }
        folder_.commit(batch);
        QCoro::waitFor(folder_.backend().auth().signInWithEmailAndPassword(bench::staffEmail, bench::password));
        store_ = std::make_unique<VelmoraStore>(true, &folder_.backend());
        QCoro::waitFor(store_->loadStudentsFromCloud());
    }

    VelmoraStore& store() { return *store_; }

private:
    staffbench::StaffDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
};

StudentsData& studentsData() {
    static StudentsData data;
    return data;
}

using bench::median;
using bench::settleEvents;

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
    }
    ~Window() {
        stack_->pop();
        settleEvents();
    }

    StaffStudentsTab* open() {
        auto* page = new ui::ScrollColumn(QWIDGETSIZE_MAX);
        tab_ = new StaffStudentsTab(false);
        page->add(tab_);
        page_ = page;
        stack_->push(page);
        settleEvents();
        paint();
        return tab_;
    }
    void paint() { page_->viewport()->repaint(); }

private:
    VelmoraScope scope_;
    QWidget window_;
    ui::PageStack* stack_ = nullptr;
    ui::ScrollColumn* page_ = nullptr;
    StaffStudentsTab* tab_ = nullptr;
};

bool isLoaded(benchmark::State& state, VelmoraStore& store) {
    if (store.students().size() == studentCount &&
        store.students().first()->applicationCases.size() == casesPerStudent &&
        store.students().first()->uploadedDocuments.size() == uploadsPerStudent)
        return true;
    state.SkipWithError("the staff load did not read every student with its cases and uploads");
    return false;
}

void BM_SearchKeystroke(benchmark::State& state) {
    VelmoraStore& store = studentsData().store();
    if (!isLoaded(state, store))
        return;
    Window window(store);
    StaffStudentsTab* tab = window.open();
    QLineEdit* field = tab->searchField()->lineEdit();
    // Each keystroke changes which cards show, from all of them to a handful and back.
    const QStringList queries = {QString(),  QStringLiteral("student 1"),   QStringLiteral("student 12"),
                                 QStringLiteral("student 123"), QStringLiteral("student 12"),
                                 QStringLiteral("student 1"),  QString(),    QStringLiteral("student 9")};
    field->setText(QStringLiteral("student 123"));
    if (tab->list()->cards()->rowCount() != 1) {
        state.SkipWithError("the search did not narrow the list");
        return;
    }
    std::vector<double> samples;
    int at = 0;
    for (auto _ : state) {
        const QString& query = queries[at++ % queries.size()];
        QElapsedTimer timer;
        timer.start();
        field->setText(query);
        window.paint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(110);

void BM_RefreshAfterOneChange(benchmark::State& state) {
    VelmoraStore& store = studentsData().store();
    if (!isLoaded(state, store))
        return;
    Window window(store);
    window.open();
    const QString student = emailOf(7);
    std::vector<double> samples;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // One student's upload, as the documents tab records it in memory; it notifies.
        store.uploadDocument(QStringLiteral("Passport"), QStringLiteral("passport-%1.pdf").arg(++round), student);
        // The coalesced refresh runs on the next turn of the event loop.
        QCoreApplication::processEvents();
        window.paint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_RefreshAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CreateTab(benchmark::State& state) {
    VelmoraStore& store = studentsData().store();
    if (!isLoaded(state, store))
        return;
    std::vector<double> samples;
    for (auto _ : state) {
        Window window(store);
        QElapsedTimer timer;
        timer.start();
        window.open();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_CreateTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
