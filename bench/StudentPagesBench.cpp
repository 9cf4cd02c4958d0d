// From new posts to the refreshed community feed, with the store's 400 posts: offscreen widgets.

#include "records/CommunityPost.h"
#include "student/CommunityFeed.h"

#include <QApplication>
#include <QScrollArea>

#include <benchmark/benchmark.h>

namespace {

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
    view->feed()->setPosts(posts);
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
        view->feed()->setPosts(next);
        page.viewport()->repaint();
        settle();
    }
}
BENCHMARK(BM_CommunityFeedRefresh400Posts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
