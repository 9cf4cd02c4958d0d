#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace cloud {

// Objects and arrays nested deeper than this are refused while parsing outside JSON.
inline constexpr int maximumJsonDepth = 128;

// Outside JSON that was refused; callers turn it into their own sentence.
class JsonError : public std::runtime_error {
public:
    enum class Reason { Malformed, TooDeep };

    explicit JsonError(Reason reason);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The one reader of JSON text that comes from outside the program: the partner feed, course files and
// packs, stored documents, the seed asset. Nesting deeper than maximumJsonDepth stops the parse before
// anything deep is built, so no later step can recurse without bound; object keys are added in linear
// time overall (a repeated key: the later value wins, in the place of the first). Throws JsonError.
nlohmann::ordered_json parseJson(QByteArrayView text);

} // namespace cloud
