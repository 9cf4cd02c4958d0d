/*
 * Both coroutines only await nextTurn; getToken then returns an empty optional.
 */
#include "Messaging.h"

#include "Await.h"

namespace cloud {

QCoro::Task<std::optional<QString>> Messaging::getToken() {
    co_await nextTurn();
    co_return std::nullopt;
}

QCoro::Task<void> Messaging::deleteToken() {
    co_await nextTurn();
}

} // namespace cloud
