#include "Messaging.h"

namespace cloud {

QCoro::Task<std::optional<QString>> Messaging::getToken() {
    co_await worker_.nextTurn();
    co_return std::nullopt;
}

QCoro::Task<void> Messaging::deleteToken() {
    co_await worker_.nextTurn();
}

} // namespace cloud
