#pragma once

#include "CloudError.h"
#include "Protocol.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

namespace cloud {

// How a call fails when the connection is lost: the account calls with "network-request-failed", the
// sign-in screens' network sentence; the others with "unavailable".
enum class CallKind { Documents, Account };

// The remote backend's one WebSocket connection to its server, on the thread that made it. Requests go
// out in the order they were made, at most a window of them unanswered at once; answers are decoded and
// turned into results on a thread of its own, and every call resumes its caller from the event loop.
// While a transaction is open, the other calls wait until its commit or rollback has gone out. A lost
// connection fails what it carried, never sends it again, and comes back with a jittered back-off.
class RemoteConnection : public QObject {
public:
    using Outcome = std::variant<Value, CloudError>;
    // Takes an answer's outcome: on the decoding thread for an answer, on the connection's thread when
    // the call fails before or without one.
    using Settle = std::function<void(Outcome&&)>;

    // Unanswered requests at once; the server refuses a connection with more.
    static constexpr int window = 32;
    static constexpr int pingIntervalMillis = 10'000;
    // A server silent this long, pings unanswered, is gone.
    static constexpr int silenceLimitMillis = 30'000;
    static constexpr int firstRetryMillis = 500;
    static constexpr int lastRetryMillis = 30'000;

    explicit RemoteConnection(QUrl url);
    ~RemoteConnection() override;

    const QUrl& url() const { return url_; }
    bool isOpen() const { return state_ == State::Open; }

    // Connects and exchanges the opening within the time. Throws CloudError "unavailable" with a
    // one-line reason when the server cannot be reached, refuses the opening or does not answer.
    OpeningAnswer open(std::optional<QByteArray> token, int timeoutMillis);
    // Fails what is waiting and refuses every later call, for the backend's end.
    void shutDown();

    // The token a reconnection presents.
    void setTokenSource(std::function<std::optional<QByteArray>()> source) {
        tokenSource_ = std::move(source);
    }
    // Told of a reconnection's opening answer.
    void setReopened(std::function<void(const OpeningAnswer&)> handler) { reopened_ = std::move(handler); }
    // Told, before its caller resumes, of an answer saying that the sign-in has ended elsewhere.
    void setSignInEnded(std::function<void()> handler) { signInEnded_ = std::move(handler); }

    // Sends the request and resumes with what convert makes of its result; convert runs on the decoding
    // thread, so it must hold what it needs by value.
    template <class T>
    QCoro::Task<T> call(Operation operation, Arguments arguments, CallKind kind,
                        std::function<T(Value&&)> convert);
    // The result decoded as the protocol decodes that operation's.
    template <class T> QCoro::Task<T> call(Operation operation, Arguments arguments, CallKind kind) {
        std::function<T(Value &&)> convert = [](Value&& result) { return decodeResult<T>(result); };
        return call<T>(operation, std::move(arguments), kind, std::move(convert));
    }

    // One chunk of a put's bytes (Operation::PutChunk).
    QCoro::Task<void> sendChunk(QByteArray bytes);

    // A transaction's step from the thread that runs its function: blocks until the answer.
    Value callBlocking(Operation operation, Arguments arguments);

private:
    enum class State { Disconnected, Connecting, Opening, Open, ShutDown };

    struct Outgoing {
        Operation operation;
        Arguments arguments;
        QByteArray bytes;
        CallKind kind;
        Settle settle;
    };
    struct Pending {
        CallKind kind;
        Settle settle;
    };

    template <class T> class Awaiter;
    struct Unit {};

    // Queues the call, or fails it on the next turn when the connection cannot carry it.
    void enqueue(Outgoing outgoing);
    // Sends what the window and an open transaction allow.
    void pump();
    void connectNow();
    void sendOpening();
    void receive(const QByteArray& frame);
    void lost();
    void failAll(const QString& reason);
    void scheduleReconnect();
    // A call made while disconnected asks for a reconnection, at most once a second.
    void wake();
    void checkSilence();
    static CloudError lostError(CallKind kind, const QString& reason);

    const QUrl url_;
    QWebSocket socket_;
    State state_ = State::Disconnected;
    std::atomic<bool> shutDown_ = false;
    std::optional<QByteArray> openingToken_;
    std::optional<OpeningAnswer> openingAnswer_;
    QString failure_;
    bool reconnecting_ = false;
    QEventLoop* openingLoop_ = nullptr;
    // Counts the openings, so that what was posted for an earlier connection is not applied to a later.
    quint64 generation_ = 0;

    quint64 nextId_ = 1;
    int inFlight_ = 0;
    bool transactionOpen_ = false;
    std::deque<Outgoing> queue_;
    std::deque<Outgoing> transactionSteps_;
    std::mutex pendingMutex_;
    std::map<quint64, Pending> pending_;

    QTimer pings_;
    QElapsedTimer sinceHeard_;
    QTimer retry_;
    QElapsedTimer sinceAttempt_;
    int attempts_ = 0;

    std::function<std::optional<QByteArray>()> tokenSource_;
    std::function<void(const OpeningAnswer&)> reopened_;
    std::function<void()> signInEnded_;
    // Last, so that it goes first: no answer is decoded once the rest is gone.
    QThreadPool decoding_;
};

// Named locals in the coroutines: GCC 12 destroys temporaries inside a co_await expression twice.
template <class T> class RemoteConnection::Awaiter {
public:
    Awaiter(RemoteConnection& connection, Outgoing outgoing, std::function<T(Value&&)> convert)
        : connection_(connection)
        , outgoing_(std::move(outgoing))
        , convert_(std::move(convert)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        QObject* context = &connection_;
        outgoing_.settle = [this, caller, context](Outcome&& outcome) {
            try {
                if (auto* error = std::get_if<CloudError>(&outcome))
                    throw *error;
                result_.emplace(convert_(std::move(std::get<Value>(outcome))));
            } catch (...) {
                error_ = std::current_exception();
            }
            QMetaObject::invokeMethod(
                context, [caller] { caller.resume(); }, Qt::QueuedConnection);
        };
        connection_.enqueue(std::move(outgoing_));
    }
    T await_resume() {
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*result_);
    }

private:
    RemoteConnection& connection_;
    Outgoing outgoing_;
    std::function<T(Value&&)> convert_;
    std::optional<T> result_;
    std::exception_ptr error_;
};

template <class T>
QCoro::Task<T> RemoteConnection::call(Operation operation, Arguments arguments, CallKind kind,
                                      std::function<T(Value&&)> convert) {
    if constexpr (std::is_void_v<T>) {
        std::function<Unit(Value &&)> unit = [convert = std::move(convert)](Value&& result) {
            convert(std::move(result));
            return Unit{};
        };
        Awaiter<Unit> answered(*this, Outgoing{operation, std::move(arguments), {}, kind, {}},
                               std::move(unit));
        co_await answered;
    } else {
        Awaiter<T> answered(*this, Outgoing{operation, std::move(arguments), {}, kind, {}},
                            std::move(convert));
        co_return co_await answered;
    }
}

} // namespace cloud
