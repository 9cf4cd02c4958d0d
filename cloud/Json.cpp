/*
 * Builds an ordered JSON value from the library's parse events, so that depth can be refused while
 * the text is still being read. parseJson hands a Builder to sax_parse: an opening bracket pushes
 * a Frame, a key picks the member slot, a value goes into the top frame, and a closing bracket
 * moves the finished container into the frame below. A value that arrives with no frame open is
 * the result. A handler that returns false stops the parse, and tooDeep then decides which error
 * is thrown.
 */
#include "Json.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cloud {

namespace {

using Json = nlohmann::ordered_json;

const char* sentenceFor(JsonError::Reason reason) {
    return reason == JsonError::Reason::TooDeep ? "The JSON nests objects or arrays too deeply."
                                                : "The text is not valid JSON.";
}

// One open object or array. Members are collected in plain vectors and moved into the JSON value when
// it closes, so no value is copied while a container grows (an ordered object's entries hold a const
// key, which makes the library's own growth copy every member, recursively).
struct Frame {
    bool object = false;
    // Filled only when object is true, in the order the keys first appear; an array fills items
    // instead.
    std::vector<std::pair<std::string, Json>> members;
    std::vector<Json> items;
    // The member a repeated key names again; npos for a new key.
    std::size_t slot = std::string::npos;
    // Built once an object has more than a few members, so repeated keys are found in constant time.
    std::unordered_map<std::string, std::size_t> positions;
};

constexpr std::size_t linearSearchLimit = 8;

class Builder {
public:
    Json result;
    bool tooDeep = false;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    bool string(std::string& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }

    // Sets the slot that the next add fills. For {"a":1,"b":2,"a":3} the second "a" finds slot 0
    // again, so the result is a:3, b:2.
    bool key(std::string& key) {
        Frame& frame = frames_.back();
        frame.slot = std::string::npos;
        if (!frame.positions.empty()) {
            if (auto found = frame.positions.find(key); found != frame.positions.end())
                frame.slot = found->second;
        } else {
            for (std::size_t i = 0; i < frame.members.size(); ++i)
                if (frame.members[i].first == key)
                    frame.slot = i;
        }
        if (frame.slot == std::string::npos) {
            frame.members.emplace_back(std::move(key), Json());
            // The ninth distinct key exceeds the limit of 8: the first eight positions are entered
            // in the map, then its own. From then on each new key is added as it comes, so the map
            // stays complete.
            if (!frame.positions.empty() || frame.members.size() > linearSearchLimit) {
                if (frame.positions.empty())
                    for (std::size_t i = 0; i + 1 < frame.members.size(); ++i)
                        frame.positions.emplace(frame.members[i].first, i);
                frame.positions.emplace(frame.members.back().first, frame.members.size() - 1);
            }
            frame.slot = frame.members.size() - 1;
        }
        return true;
    }

    bool end_object() {
        // The frame is taken off before add runs, so the finished object lands in the enclosing
        // container, or becomes the result when there is none.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Json::object_t object;
        object.reserve(frame.members.size());
        // Appends straight to the underlying vector, since the ordered map's own emplace searches
        // for the key each time. Keys are already unique here because key() reuses slots.
        for (auto& [key, value] : frame.members)
            object.Json::object_t::Container::emplace_back(std::move(key), std::move(value));
        return add(Json(std::move(object)));
    }

    bool end_array() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return add(Json(std::move(frame.items)));
    }

    // Returning false makes sax_parse report failure through its result, which parseJson turns
    // into Malformed.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool open(bool object) {
        // The size counts the containers already open: with 128 open, the next bracket is refused
        // before a frame is made for it.
        if (int(frames_.size()) >= maximumJsonDepth) {
            tooDeep = true;
            return false;
        }
        frames_.emplace_back().object = object;
        return true;
    }

    bool add(Json value) {
        if (frames_.empty()) {
            result = std::move(value);
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.object)
            frame.members[frame.slot].second = std::move(value);
        else
            frame.items.push_back(std::move(value));
        return true;
    }

    std::vector<Frame> frames_;
};

} // namespace

JsonError::JsonError(Reason reason)
    : std::runtime_error(sentenceFor(reason))
    , reason_(reason) {}

nlohmann::ordered_json parseJson(QByteArrayView text) {
    Builder builder;
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    // Tested first, because a parse stopped for depth also returns false and would otherwise be
    // reported as Malformed.
    if (builder.tooDeep)
        throw JsonError(JsonError::Reason::TooDeep);
    if (!parsed)
        throw JsonError(JsonError::Reason::Malformed);
    // The result is a member, not a local variable, so without the move the whole value would be
    // copied.
    return std::move(builder.result);
}

} // namespace cloud
