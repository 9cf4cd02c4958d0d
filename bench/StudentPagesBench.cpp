// From a change to the refreshed page, offscreen: the community feed with the store's 400 posts, and the
// profile of a student with ten application cases, 24 notifications, 12 live updates and eight reminders
// shown.

#include "records/CommunityPost.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/CommunityFeed.h"
#include "student/StudentPages.h"

#include <QApplication>
#include <QScrollArea>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

const QString student = QStringLiteral("bench@student.example");

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_CommunityFeedRefresh400Posts(benchmark::State& state) {
    QList<records::CommunityPost> posts;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 400; ++i) {
        records::CommunityPost post;
        post.id = QStringLiteral("post-%1").arg(i);
        post.authorLabel = QStringLiteral("Student %1").arg(i % 37);
        post.text =
            QStringLiteral("Has anyone found a good bus pass for the north campus? Question %1 about the "
                           "first week, the welcome events and the library hours.")
                .arg(i);
        post.createdAt = now.addSecs(-60 * i);
        post.isPinned = i % 50 == 0;
        posts.append(post);
    }
    // In a scrolling page, as the community page shows it: only the cards in view are painted.
    QScrollArea page;
    page.setWidgetResizable(true);
    auto* view = new CommunityFeedView;
    page.setWidget(view);
    page.resize(900, 600);
    page.show();
    view->feed()->setRows(posts);
    settle();
    int round = 0;
    for (auto _ : state) {
        // A new post at the head and the oldest gone, as after a store notification.
        QList<records::CommunityPost> next = posts;
        records::CommunityPost fresh = posts.first();
        fresh.id = QStringLiteral("fresh-%1").arg(++round);
        fresh.text = QStringLiteral("Fresh post %1").arg(round);
        next.prepend(fresh);
        next.removeLast();
        view->feed()->setRows(next);
        page.viewport()->repaint();
        settle();
    }
}
BENCHMARK(BM_CommunityFeedRefresh400Posts)->Unit(benchmark::kMillisecond);

void BM_ProfilePageRefresh(benchmark::State& state) {
    VelmoraStore store(false, nullptr);
    VelmoraScope scope(store);
    const std::shared_ptr<records::StudentRecord> record = store.studentByEmail(student);
    record->name = QStringLiteral("Bench Student");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 10; ++i) {
        records::StudentApplicationCase c;
        c.id = QStringLiteral("case-%1").arg(i);
        c.universityId = QStringLiteral("uni-%1").arg(i);
        c.universityName = QStringLiteral("University %1").arg(i);
        c.courseName = QStringLiteral("Course %1").arg(i);
        c.deadline = now.addDays(10 + i);
        for (int d = 0; d < 5; ++d)
            c.documentChecklist.append({QStringLiteral("Document %1").arg(d), QStringLiteral("Pending"), {}});
        record->applicationCases.append(c);
    }
    for (int i = 0; i < 24; ++i)
        record->notifications.append(records::StudentNotificationEntry{
            QStringLiteral("n%1").arg(i), QStringLiteral("Notice"), QStringLiteral("Detail"),
            now.addSecs(-i * 60), QStringLiteral("Application"), false});
    for (int i = 0; i < 12; ++i)
        record->liveUpdates.append(
            records::StudentUpdateEntry{QStringLiteral("u%1").arg(i), QStringLiteral("Update"),
                                        QStringLiteral("Detail"), now.addSecs(-i * 60), false});
    // Every case misses documents: one reminder each, of which the page shows the first eight.
    if (store.automatedRemindersForStudent(student).size() < 8)
        state.SkipWithError("fewer than eight reminders");
    // In its scrolling route, as the shell shows it.
    std::unique_ptr<QWidget> page(makeStudentProfilePage(student));
    page->resize(1280, 720);
    page->show();
    settle();
    bool done = false;
    for (auto _ : state) {
        // One checklist task flips, as the student's own toggle does; the page redraws what changed.
        record->arrivalChecklist.set(record->arrivalChecklist.begin()->first, done = !done);
        store.notifyListeners();
        settle();
    }
}
BENCHMARK(BM_ProfilePageRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
