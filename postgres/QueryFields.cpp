#include "QueryFields.h"

#include <charconv>
#include <cmath>

namespace postgres {

namespace {

using cloud::Value;
using Json = nlohmann::ordered_json;

QString exactDecimal(qint64 integer) {
    return QString::number(integer);
}

// A double with an integer value is written with all its digits (above 2^53 the shortest text that reads
// back as the double is not its value, and an integer could lie in between). Any other double lies
// below 2^53, where its shortest text falls nearer to it than any other double, integers included, so
// that text compares with every number as the double does.
QString exactDecimal(double real) {
    if (real == 0)
        return QStringLiteral("0"); // -0.0 equals 0
    char digits[400];
    const auto written = real == std::trunc(real)
                             ? std::to_chars(digits, digits + sizeof digits, real, std::chars_format::fixed, 0)
                             : std::to_chars(digits, digits + sizeof digits, real);
    return QString::fromLatin1(digits, written.ptr - digits);
}

Json form(const FieldKey& key) {
    if (key.rank == FieldKey::Rank::Null)
        return Json::array({int(key.rank)});
    return Json::array({int(key.rank), key.key.toStdString()});
}

// Lists and maps inside a list are compared as values after reading: their rank is all a query needs.
Json itemForm(const Value& item) {
    const FieldKey key = fieldKeyOf(item);
    if (key.rank == FieldKey::Rank::List || key.rank == FieldKey::Rank::Map)
        return Json::array({int(key.rank)});
    return form(key);
}

} // namespace

FieldKey fieldKeyOf(const Value& value) {
    using Rank = FieldKey::Rank;
    switch (value.kind()) {
    case Value::Kind::Null:
        return {Rank::Null, {}};
    case Value::Kind::Bool:
        return {Rank::Bool, *value.get<bool>() ? QStringLiteral("1") : QStringLiteral("0")};
    case Value::Kind::Integer:
        return {Rank::Number, exactDecimal(*value.get<qint64>())};
    case Value::Kind::Double:
        if (std::isfinite(*value.get<double>()))
            return {Rank::Number, exactDecimal(*value.get<double>())};
        return {Rank::Map, cloud::toText(value)};
    case Value::Kind::Timestamp:
        return {Rank::Timestamp, exactDecimal(value.get<cloud::Timestamp>()->micros)};
    case Value::Kind::Text: {
        const QString& text = *value.get<QString>();
        return {Rank::Text, text.left(text.indexOf(QChar(0)))};
    }
    case Value::Kind::List:
        return {Rank::List, cloud::toText(value)};
    case Value::Kind::Map:
    case Value::Kind::ServerTimestamp:
        return {Rank::Map, cloud::toText(value)};
    }
    return {Rank::Map, cloud::toText(value)};
}

QByteArray queryFields(const cloud::Map& data) {
    // Map keys are unique: fields are appended without a search.
    Json::object_t fields;
    fields.reserve(std::size_t(data.size()));
    for (const auto& [name, value] : data) {
        if (name.contains(QChar(0)))
            continue;
        Json field = form(fieldKeyOf(value));
        if (const cloud::List* list = value.get<cloud::List>()) {
            Json items = Json::array();
            for (const Value& item : *list)
                items.push_back(itemForm(item));
            field.push_back(std::move(items));
        }
        fields.Json::object_t::Container::emplace_back(name.toStdString(), std::move(field));
    }
    return QByteArray::fromStdString(Json(std::move(fields)).dump());
}

bool canEqualStored(const Value& sought) {
    if (const double* real = sought.get<double>())
        return std::isfinite(*real);
    if (const QString* text = sought.get<QString>())
        return !text->contains(QChar(0));
    return true;
}

QByteArray comparableForm(const Value& value) {
    return QByteArray::fromStdString(form(fieldKeyOf(value)).dump());
}

} // namespace postgres
