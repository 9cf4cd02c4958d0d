/*
 * Carries calls to the server over one WebSocket and brings each answer back to its caller.
 * enqueue() puts a call in one of two queues, pump() numbers and sends it while the window allows,
 * and receive() hands the answer to a decoding thread that finds the waiting call by its id.
 * Socket, state and queues belong to the connection's thread; only pending_ is shared with the
 * decoding thread, under its mutex, and shutDown_ is atomic for callers elsewhere. lost() fails
 * everything outstanding and, once a connection has been open, starts the reconnection.
 */
#include "RemoteConnection.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <future>

namespace cloud {

namespace {

bool endsTransaction(Operation operation) {
    return operation == Operation::CommitTransaction || operation == Operation::RollbackTransaction;
}

// Relies on the declaration order of Operation: whatever is declared between these two, both
// included, takes the transaction queue in enqueue(). A new enumerator placed there changes how it
// is scheduled.
bool isTransactionStep(Operation operation) {
    return operation >= Operation::TransactionGet && operation <= Operation::RollbackTransaction;
}

} // namespace

RemoteConnection::RemoteConnection(QUrl url)
    : url_(std::move(url)) {
    // One thread keeps answers settling in the order they arrived, and the negative expiry keeps
    // that thread alive between answers.
    decoding_.setMaxThreadCount(1);
    decoding_.setExpiryTimeout(-1);
    socket_.setMaxAllowedIncomingMessageSize(quint64(maximumAnswerBytes));
    socket_.setMaxAllowedIncomingFrameSize(quint64(maximumAnswerBytes));
    connect(&socket_, &QWebSocket::connected, this, [this] { sendOpening(); });
    connect(&socket_, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& frame) { receive(frame); });
    connect(&socket_, &QWebSocket::textMessageReceived, this,
            [this] { socket_.close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
    connect(&socket_, &QWebSocket::pong, this, [this] { sinceHeard_.restart(); });
    // A failing socket may report both an error and a disconnection; lost() acts on the first and
    // ignores the second, because the state is Disconnected by then.
    connect(&socket_, &QWebSocket::disconnected, this, [this] { lost(); });
    connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { lost(); });
    connect(&socket_, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Never ignored: the handshake fails, and the first reason is what the start-up line says.
        if (!errors.isEmpty())
            failure_ = QStringLiteral("TLS: ") + errors.first().errorString();
    });
    pings_.setInterval(pingIntervalMillis);
    connect(&pings_, &QTimer::timeout, this, [this] { checkSilence(); });
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { connectNow(); });
}

// Decoding tasks use this object, so the wait comes before any member goes. After shutDown() the
// remaining tasks find no pending call and simply return.
RemoteConnection::~RemoteConnection() {
    shutDown();
    decoding_.waitForDone();
}

// Runs a nested event loop, so other events of this thread are handled while it waits. The loop
// ends through receive(), lost() or the deadline, and the state afterwards tells which.
OpeningAnswer RemoteConnection::open(std::optional<QByteArray> token, int timeoutMillis) {
    openingToken_ = std::move(token);
    openingAnswer_.reset();
    failure_.clear();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMillis);
    openingLoop_ = &loop;
    connectNow();
    // The attempt may already have failed inside connectNow(); a quit() issued before exec() has
    // no effect, so entering the loop then would sit out the whole timeout.
    if (state_ != State::Open && state_ != State::Disconnected)
        loop.exec();
    openingLoop_ = nullptr;
    if (state_ == State::Open && openingAnswer_)
        return *std::exchange(openingAnswer_, std::nullopt);
    const QString reason =
        !failure_.isEmpty() ? failure_ : QStringLiteral("no answer within %1 ms").arg(timeoutMillis);
    // Set before the abort, so that the lost() it triggers returns at once. A failed first opening
    // is thrown to the caller and not retried.
    state_ = State::Disconnected;
    socket_.abort();
    throw CloudError("unavailable", reason);
}

void RemoteConnection::shutDown() {
    if (state_ == State::ShutDown)
        return;
    // The atomic copy of the state is what callBlocking() reads from its own thread; state_ is for
    // the connection's thread.
    shutDown_ = true;
    state_ = State::ShutDown;
    retry_.stop();
    pings_.stop();
    failAll(QStringLiteral("The backend was closed."));
    socket_.abort();
}

// Does nothing unless disconnected, so the retry timer and wake() can both ask for a connection
// without starting two.
void RemoteConnection::connectNow() {
    if (state_ != State::Disconnected)
        return;
    state_ = State::Connecting;
    sinceAttempt_.restart();
    socket_.open(QNetworkRequest(url_));
}

void RemoteConnection::sendOpening() {
    state_ = State::Opening;
    // The first opening presents the token given to open(). A reconnection asks the token source
    // instead, since the sign-in may have changed in the meantime.
    std::optional<QByteArray> token = openingToken_;
    if (reconnecting_ && tokenSource_)
        token = tokenSource_();
    socket_.sendBinaryMessage(encodeOpening(Opening{protocolVersion, token}));
}

void RemoteConnection::receive(const QByteArray& frame) {
    sinceHeard_.restart();
    // The first frame after the opening was sent is taken as its answer; every later one answers a
    // request.
    if (state_ == State::Opening) {
        try {
            OpeningAnswer answer = decodeOpeningAnswer(frame);
            state_ = State::Open;
            attempts_ = 0;
            inFlight_ = 0;
            pings_.start();
            // The state is already Open here, so calls made by the reopened_ handler are accepted
            // instead of failing as unreachable.
            if (reconnecting_) {
                reconnecting_ = false;
                if (reopened_)
                    reopened_(answer);
            } else {
                openingAnswer_ = std::move(answer);
            }
            ++generation_;
            if (openingLoop_)
                openingLoop_->quit();
            pump();
        } catch (const CloudError& error) {
            // lost() fills in a reason only when none is set, so this one survives the close and
            // reaches open().
            failure_ = QStringLiteral("the server's opening answer was refused: ") + error.message();
            socket_.close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("bad opening answer"));
        }
        return;
    }
    if (state_ != State::Open)
        return;
    // The slot is freed on arrival, not after decoding, so a large answer being decoded does not
    // hold back the next request.
    --inFlight_;
    decoding_.start([this, frame] {
        Answer answer;
        try {
            answer = decodeAnswer(frame);
        } catch (const CloudError&) {
            // The socket belongs to the connection's thread, so the close is posted there.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    socket_.close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("bad answer"));
                },
                Qt::QueuedConnection);
            return;
        }
        std::optional<Pending> pending;
        {
            std::lock_guard lock(pendingMutex_);
            // Taking the entry out under the lock decides who settles the call: either this task
            // or failAll() gets it, never both. The settling itself happens after the lock is
            // released.
            auto found = pending_.find(answer.id);
            if (found != pending_.end()) {
                pending = std::move(found->second);
                pending_.erase(found);
            }
        }
        // An answer to a call already failed with its lost connection.
        if (!pending)
            return;
        if (const auto* error = std::get_if<CloudError>(&answer.outcome);
            error && error->code() == QLatin1String("user-token-expired"))
            // Ended here before the caller resumes with the failure: both go through the same queue.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (signInEnded_)
                        signInEnded_();
                },
                Qt::QueuedConnection);
        pending->settle(std::move(answer.outcome));
    });
    pump();
}

void RemoteConnection::enqueue(Outgoing outgoing) {
    // Nothing is kept for a later connection: calls made while connecting or opening fail as well.
    // wake() then speeds up the reconnection for the calls that follow.
    if (state_ != State::Open) {
        const QString reason = state_ == State::ShutDown ? QStringLiteral("The backend was closed.")
                                                         : QStringLiteral("The server cannot be reached.");
        outgoing.settle(lostError(outgoing.kind, reason));
        wake();
        return;
    }
    if (isTransactionStep(outgoing.operation))
        transactionSteps_.push_back(std::move(outgoing));
    else
        queue_.push_back(std::move(outgoing));
    pump();
}

// Transaction steps go first, and while a transaction is open the ordinary queue stands still.
// With begin, get, commit and an ordinary call waiting, the ordinary call leaves right after the
// commit frame, without waiting for the commit's answer.
void RemoteConnection::pump() {
    while (state_ == State::Open && inFlight_ < window) {
        std::deque<Outgoing>* from = nullptr;
        if (!transactionSteps_.empty())
            from = &transactionSteps_;
        else if (!transactionOpen_ && !queue_.empty())
            from = &queue_;
        if (!from)
            return;
        Outgoing next = std::move(from->front());
        from->pop_front();
        QByteArray frame;
        // nextId_ advances only after the encoding succeeds, so a refused request uses up no id
        // and no place in the window.
        const quint64 id = nextId_;
        try {
            frame =
                encodeRequest(Request{id, next.operation, std::move(next.arguments), std::move(next.bytes)});
        } catch (const CloudError& error) {
            // Refused before it went out; the caller still resumes from the event loop.
            next.settle(CloudError(error));
            continue;
        }
        ++nextId_;
        if (next.operation == Operation::BeginTransaction) {
            // settle may run on the decoding thread, so the flag is cleared by a posted call. The
            // generation guards that post: a begin refused in generation 1 must not release a
            // transaction opened in generation 2, after a reconnection.
            transactionOpen_ = true;
            // A refused begin opened nothing: the calls held behind it go out.
            next.settle = [this, generation = generation_,
                           settle = std::move(next.settle)](Outcome&& outcome) {
                if (std::holds_alternative<CloudError>(outcome))
                    QMetaObject::invokeMethod(
                        this,
                        [this, generation] {
                            if (generation == generation_ && transactionOpen_) {
                                transactionOpen_ = false;
                                pump();
                            }
                        },
                        Qt::QueuedConnection);
                settle(std::move(outcome));
            };
        } else if (endsTransaction(next.operation))
            transactionOpen_ = false;
        {
            // Entered before the frame is sent, so that an answer or a lost connection finds the
            // call. The lock is needed because the decoding thread searches the same map.
            std::lock_guard lock(pendingMutex_);
            pending_.emplace(id, Pending{next.kind, std::move(next.settle)});
        }
        ++inFlight_;
        socket_.sendBinaryMessage(frame);
    }
}

QCoro::Task<void> RemoteConnection::sendChunk(QByteArray bytes) {
    // Awaiter keeps its result in an optional, which cannot hold void, so an empty Unit stands for
    // "done". decodeResult still checks the answer.
    std::function<Unit(Value &&)> unit = [](Value&& result) {
        decodeResult<void>(result);
        return Unit{};
    };
    Awaiter<Unit> answered(
        *this, Outgoing{Operation::PutChunk, {}, std::move(bytes), CallKind::Documents, {}}, std::move(unit));
    co_await answered;
}

// Must not be called on the connection's own thread: the wait would block the event loop that has
// to run the posted enqueue().
Value RemoteConnection::callBlocking(Operation operation, Arguments arguments) {
    // Shared because Settle is a std::function, which needs a copyable callable, while a promise
    // can only be moved.
    auto answered = std::make_shared<std::promise<Value>>();
    std::future<Value> answer = answered->get_future();
    Settle settle = [answered](Outcome&& outcome) {
        // The error is stored in the promise and thrown by get() on the waiting thread.
        if (auto* error = std::get_if<CloudError>(&outcome))
            answered->set_exception(std::make_exception_ptr(*error));
        else
            answered->set_value(std::move(std::get<Value>(outcome)));
    };
    if (shutDown_)
        throw lostError(CallKind::Documents, QStringLiteral("The backend was closed."));
    QMetaObject::invokeMethod(
        this,
        [this,
         outgoing = Outgoing{operation, std::move(arguments), {}, CallKind::Documents, settle}]() mutable {
            enqueue(std::move(outgoing));
        },
        Qt::QueuedConnection);
    try {
        return answer.get();
    } catch (const std::future_error&) {
        // The connection went with the call still queued.
        throw lostError(CallKind::Documents, QStringLiteral("The backend was closed."));
    }
}

void RemoteConnection::lost() {
    const State was = state_;
    if (was == State::ShutDown || was == State::Disconnected)
        return;
    // Changed before the abort below, whose own disconnected signal would otherwise enter this
    // method again.
    state_ = State::Disconnected;
    pings_.stop();
    if ((was == State::Connecting || was == State::Opening) && failure_.isEmpty()) {
        failure_ = !socket_.closeReason().isEmpty() ? socket_.closeReason() : socket_.errorString();
        if (failure_.isEmpty())
            failure_ = QStringLiteral("the connection failed");
    }
    socket_.abort();
    failAll(QStringLiteral("The connection to the server was lost."));
    if (openingLoop_)
        openingLoop_->quit();
    // Only a connection that had been open, or was already being restored, is retried; a first
    // opening that fails is left to open() to report.
    if (was == State::Open || reconnecting_) {
        reconnecting_ = true;
        scheduleReconnect();
    }
}

void RemoteConnection::failAll(const QString& reason) {
    transactionOpen_ = false;
    inFlight_ = 0;
    // The calls are swapped out under the lock and settled after it. The map is ordered by id, so
    // they fail in the order they were sent, followed by the waiting transaction steps and then
    // the ordinary queue.
    std::map<quint64, Pending> pending;
    {
        std::lock_guard lock(pendingMutex_);
        pending.swap(pending_);
    }
    // A request that went out may have been carried out: it is failed, never sent again.
    for (auto& [id, call] : pending)
        call.settle(lostError(call.kind, reason));
    for (std::deque<Outgoing>* waiting : {&transactionSteps_, &queue_}) {
        std::deque<Outgoing> calls;
        calls.swap(*waiting);
        for (Outgoing& call : calls)
            call.settle(lostError(call.kind, reason));
    }
}

void RemoteConnection::scheduleReconnect() {
    if (state_ != State::Disconnected || retry_.isActive())
        return;
    // With no failed attempts the base is 500 ms and the delay 250 to 750 ms; from the seventh on,
    // 500 << 6 = 32000 is capped at 30000, giving 15 to 45 s. The bounded exponent also keeps the
    // shift from overflowing.
    const int exponent = std::min(attempts_, 6);
    const int base = std::min(lastRetryMillis, firstRetryMillis << exponent);
    ++attempts_;
    // Jittered, so that the clients of a restarted server do not all come back at once.
    const int delay = int(base * (0.5 + QRandomGenerator::global()->generateDouble()));
    retry_.start(delay);
}

void RemoteConnection::wake() {
    if (state_ != State::Disconnected || !reconnecting_)
        return;
    // Within a second of the last attempt the timer takes over, and one already running is left
    // alone. Otherwise the back-off is cut short: with a retry due in 20 s and the last attempt 3
    // s ago, it connects now.
    if (sinceAttempt_.isValid() && sinceAttempt_.elapsed() < 1000) {
        scheduleReconnect();
        return;
    }
    retry_.stop();
    connectNow();
}

void RemoteConnection::checkSilence() {
    // Runs every 10 s, so silence is noticed at the first tick past 30 s, up to about 10 s late.
    // The abort leads to lost() and from there to a reconnection.
    if (sinceHeard_.elapsed() > silenceLimitMillis) {
        socket_.abort();
        return;
    }
    socket_.ping();
}

// Uses no members, so callBlocking() can call it from a transaction's thread.
CloudError RemoteConnection::lostError(CallKind kind, const QString& reason) {
    if (kind == CallKind::Account)
        return CloudError("network-request-failed", reason);
    return CloudError("unavailable", reason);
}

} // namespace cloud
