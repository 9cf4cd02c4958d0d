// The private chat page over a long conversation, offscreen at 1280x720: 2,000 messages, 200 of them with
// an attachment, for a signed-in staff member on a real, access-checked data folder.
// Target: from a store notification to the refreshed list (the coalesced refresh, the list laid out again
// and its visible rows painted) under 16 ms median, for a notification that brings a new message.
// Reported: the same for a notification that changes nothing the list shows and for one that changes
// its first message (that row measured again, the list laid out again), and the time to open the page
// (built, every row measured, laid out and painted; the attachment addresses arrive afterwards).

#include "BenchSupport.h"

#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DirectChatPage.h"
#include "student/DirectMessageListModel.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int messageCount = 2000;
constexpr int attachmentEvery = 10;

const QString studentEmail = QStringLiteral("chat@student.example");

records::DirectMessage benchMessage(int i) {
    records::DirectMessage message;
    const bool staff = i % 3 != 0;
    message.fromStaff = staff;
    message.senderEmail = staff ? bench::staffEmail : studentEmail;
    message.senderName = staff ? QStringLiteral("Bench Advisor") : QStringLiteral("Chat Student");
    message.text = i % 4 == 0
                       ? QStringLiteral("Short reply %1").arg(i)
                       : QStringLiteral("Message %1: here is what we discussed about the deposit, the CAS "
                                        "letter and the visa appointment, with the next steps for this "
                                        "week and the documents still to upload.")
                             .arg(i);
    if (i % attachmentEvery == 0) {
        message.attachmentName = QStringLiteral("document-%1.pdf").arg(i);
        message.attachmentFileName = QStringLiteral("1700000000000-document-%1.pdf").arg(i);
    }
    return message;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// A window with a page stack over a store whose backend is signed in as staff (the attachment lookups pass
// the access rules); the store's own session stays empty, so no loader replaces the conversation.
class ChatWindow {
public:
    explicit ChatWindow(benchmark::State& state) {
        ui::applyTheme(*qApp);
        ready = bench::run(state, signInBackend());
        QList<records::DirectMessage> messages;
        for (int i = 0; i < messageCount; ++i)
            messages.append(benchMessage(i));
        store.studentByEmail(studentEmail)->directMessages = messages;
        window.resize(1280, 720);
        stack->setGeometry(0, 0, 1280, 720);
        stack->push(new QWidget);
        window.show();
        QCoreApplication::processEvents();
    }
    QCoro::Task<void> signInBackend() {
        co_await folder.backend().auth().signInWithEmailAndPassword(bench::staffEmail, bench::password);
    }

    DirectChatPage* open() {
        auto* page =
            new DirectChatPage(studentEmail, bench::staffEmail, QStringLiteral("Bench Advisor"), true);
        stack->push(page);
        showRefreshed(page);
        return page;
    }
    // What a refresh ends with: the list laid out and its visible rows painted.
    static void showRefreshed(DirectChatPage* page) {
        QListView* list = page->messageList();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        benchmark::DoNotOptimize(list->visualRect(last));
        list->viewport()->repaint();
    }
    // Until every attachment lookup has answered.
    static void settleLookups(DirectChatPage* page) {
        DirectMessageListModel* model = page->messages();
        auto pending = [model] {
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->attachmentState(row) == DirectMessageListModel::AttachmentState::pending)
                    return true;
            return false;
        };
        while (pending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void close() {
        stack->pop();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    bench::BenchDataFolder folder;
    VelmoraStore store{true, &folder.backend()};
    VelmoraScope scope{store};
    QWidget window;
    ui::PageStack* stack = new ui::PageStack(&window);
    bool ready = false;
};

void BM_OpenChatPage(benchmark::State& state) {
    ChatWindow chat(state);
    if (!chat.ready)
        return;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        DirectChatPage* page = chat.open();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        ChatWindow::settleLookups(page);
        chat.close();
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_OpenChatPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

enum class Change { newMessage, nothingShown, firstMessage };

void refreshAfterNotification(benchmark::State& state, Change change) {
    ChatWindow chat(state);
    if (!chat.ready)
        return;
    DirectChatPage* page = chat.open();
    ChatWindow::settleLookups(page);
    QList<records::DirectMessage>& messages = chat.store.studentByEmail(studentEmail)->directMessages;
    std::vector<double> samples;
    int i = messageCount;
    for (auto _ : state) {
        if (change == Change::newMessage)
            messages.append(benchMessage(i++));
        else if (change == Change::nothingShown)
            messages.last().createdAt = messages.last().createdAt.addSecs(1);
        else
            messages.first().text = QStringLiteral("Edited %1").arg(i++);
        QElapsedTimer timer;
        timer.start();
        chat.store.notifyListeners();
        // The coalesced refresh runs on the next turn of the event loop.
        QCoreApplication::processEvents();
        ChatWindow::showRefreshed(page);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        ChatWindow::settleLookups(page);
    }
    state.counters["median_ms"] = median(samples);
    state.counters["rows"] = double(page->messages()->rowCount());
}

void BM_RefreshAfterNewMessage(benchmark::State& state) {
    refreshAfterNotification(state, Change::newMessage);
}
void BM_RefreshAfterUnseenChange(benchmark::State& state) {
    refreshAfterNotification(state, Change::nothingShown);
}
void BM_RefreshAfterFirstMessageChanged(benchmark::State& state) {
    refreshAfterNotification(state, Change::firstMessage);
}
BENCHMARK(BM_RefreshAfterNewMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RefreshAfterUnseenChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RefreshAfterFirstMessageChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
