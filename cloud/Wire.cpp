#include "Wire.h"

#include "CloudError.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <limits>

namespace cloud {

namespace {

[[noreturn]] void refuse(const QString& sentence) {
    throw CloudError("invalid-argument", sentence);
}

[[noreturn]] void refuseTooDeep() {
    refuse(QStringLiteral("A value may nest lists and maps at most %1 levels deep on the wire.")
               .arg(maximumWireDepth));
}

// depth counts the lists and maps around the value.
void write(QCborStreamWriter& writer, const Value& value, int depth) {
    switch (value.kind()) {
    case Value::Kind::Null:
        writer.append(nullptr);
        return;
    case Value::Kind::Bool:
        writer.append(*value.get<bool>());
        return;
    case Value::Kind::Integer:
        writer.append(*value.get<qint64>());
        return;
    // QCborStreamWriter writes every double as a 64-bit float, so the kind survives the trip.
    case Value::Kind::Double:
        writer.append(*value.get<double>());
        return;
    case Value::Kind::Text:
        writer.append(QStringView(*value.get<QString>()));
        return;
    case Value::Kind::Timestamp:
        writer.append(QCborTag(timestampWireTag));
        writer.append(value.get<Timestamp>()->micros);
        return;
    case Value::Kind::ServerTimestamp:
        writer.append(QCborTag(serverTimestampWireTag));
        writer.append(nullptr);
        return;
    case Value::Kind::List: {
        if (depth == maximumWireDepth)
            refuseTooDeep();
        const List& list = *value.get<List>();
        writer.startArray(list.size());
        for (const Value& item : list)
            write(writer, item, depth + 1);
        writer.endArray();
        return;
    }
    case Value::Kind::Map: {
        if (depth == maximumWireDepth)
            refuseTooDeep();
        const Map& map = *value.get<Map>();
        writer.startMap(quint64(map.size()));
        for (const auto& [key, item] : map) {
            writer.append(QStringView(key));
            write(writer, item, depth + 1);
        }
        writer.endMap();
        return;
    }
    }
}

// Reads one value with the reader's own checks plus ours: it never trusts a claimed count for memory,
// and it stops at maximumWireDepth before going deeper, so hostile bytes cost no more than their size.
class Decoder {
public:
    Decoder(QCborStreamReader& reader, qint64 dataSize, Placeholder placeholder)
        : reader_(reader)
        , dataSize_(dataSize)
        , placeholder_(placeholder) {}

    // depth counts the lists and maps around the value.
    Value read(int depth) {
        checkReadable();
        switch (reader_.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return readInteger();
        case QCborStreamReader::Double: {
            const double d = reader_.toDouble();
            reader_.next();
            return d;
        }
        case QCborStreamReader::HalfFloat:
        case QCborStreamReader::Float:
            refuse(QStringLiteral("An encoded double must be a 64-bit float."));
        case QCborStreamReader::TextString:
            return readText();
        case QCborStreamReader::SimpleType:
            return readSimple();
        case QCborStreamReader::Tag:
            return readTagged();
        case QCborStreamReader::Array:
            return readList(depth + 1);
        case QCborStreamReader::Map:
            return readMap(depth + 1);
        case QCborStreamReader::ByteString:
        case QCborStreamReader::Invalid:
            break;
        }
        refuse(QStringLiteral("The encoded value holds an item of an unsupported kind."));
    }

private:
    [[noreturn]] void refuseUnreadable() {
        if (reader_.lastError() == QCborError::EndOfFile)
            refuse(QStringLiteral("The encoded value is cut short."));
        refuse(QStringLiteral("The data is not a valid encoded value."));
    }

    // After a failed step the reader may keep the type of the item before, so the error is checked too.
    void checkReadable() {
        if (reader_.type() == QCborStreamReader::Invalid || reader_.lastError() != QCborError::NoError)
            refuseUnreadable();
    }

    // A header claiming more items than the bytes left could hold is refused before anything is read.
    void checkRoom(quint64 count, quint64 bytesPerItem) {
        const qint64 left = dataSize_ - reader_.currentOffset();
        if (left < 1 || count > quint64(left - 1) / bytesPerItem)
            refuse(QStringLiteral("An encoded item claims more than the data holds."));
    }

    void checkDefiniteLength() {
        if (!reader_.isLengthKnown())
            refuse(QStringLiteral("Encoded items of indefinite length are not accepted."));
    }

    qint64 readInteger() {
        constexpr quint64 largest = quint64(std::numeric_limits<qint64>::max());
        if (reader_.isUnsignedInteger()) {
            const quint64 u = reader_.toUnsignedInteger();
            if (u > largest)
                refuse(QStringLiteral("An encoded integer does not fit in 64 bits."));
            reader_.next();
            return qint64(u);
        }
        // A negative integer is carried as n for the number -1 - n.
        const quint64 n = quint64(reader_.toNegativeInteger()) - 1;
        if (n > largest)
            refuse(QStringLiteral("An encoded integer does not fit in 64 bits."));
        reader_.next();
        return -1 - qint64(n);
    }

    QString readText() {
        checkDefiniteLength();
        checkRoom(reader_.length(), 1);
        QString text;
        auto chunk = reader_.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            text += chunk.data;
            chunk = reader_.readString();
        }
        if (chunk.status == QCborStreamReader::Error) {
            if (reader_.lastError() == QCborError::InvalidUtf8String)
                refuse(QStringLiteral("Encoded text is not valid UTF-8."));
            refuseUnreadable();
        }
        return text;
    }

    Value readSimple() {
        Value value;
        if (reader_.isBool())
            value = reader_.toBool();
        else if (!reader_.isNull())
            refuse(QStringLiteral("The encoded value holds an item of an unsupported kind."));
        reader_.next();
        return value;
    }

    Value readTagged() {
        const auto tag = quint64(reader_.toTag());
        if (tag != timestampWireTag && tag != serverTimestampWireTag)
            refuse(QStringLiteral("The encoded value holds an unknown tag."));
        reader_.next();
        checkReadable();
        if (tag == timestampWireTag) {
            if (!reader_.isInteger())
                refuse(QStringLiteral("An encoded timestamp must hold an integer."));
            return Timestamp{readInteger()};
        }
        if (placeholder_ == Placeholder::Refused)
            refuse(QStringLiteral("The server time placeholder is not accepted here."));
        if (!reader_.isNull())
            refuse(QStringLiteral("An encoded server time placeholder must hold null."));
        reader_.next();
        return ServerTimestamp{};
    }

    // level is that of the container about to be entered, the outermost one being level 1. Returns the
    // claimed count, which the reader forgets on entering.
    quint64 enter(int level, quint64 bytesPerItem) {
        if (level > maximumWireDepth)
            refuseTooDeep();
        checkDefiniteLength();
        const quint64 count = reader_.length();
        checkRoom(count, bytesPerItem);
        if (!reader_.enterContainer())
            refuseUnreadable();
        return count;
    }

    // Once every claimed item was read: leaveContainer() alone can succeed after the data ran out.
    void leave() {
        if (!reader_.leaveContainer())
            refuseUnreadable();
    }

    Value readList(int level) {
        const quint64 count = enter(level, 1);
        List list;
        for (quint64 i = 0; i < count; ++i)
            list.push_back(read(level));
        leave();
        return list;
    }

    Value readMap(int level) {
        const quint64 count = enter(level, 2);
        std::vector<Map::Entry> entries;
        for (quint64 i = 0; i < count; ++i) {
            checkReadable();
            if (!reader_.isString())
                refuse(QStringLiteral("An encoded map key must be text."));
            QString key = readText();
            entries.emplace_back(std::move(key), read(level));
        }
        leave();
        // fromEntries folds a repeated key into one entry, which shows as a smaller map.
        Map map = Map::fromEntries(std::move(entries));
        if (quint64(map.size()) != count)
            refuse(QStringLiteral("An encoded map repeats a key."));
        return map;
    }

    QCborStreamReader& reader_;
    const qint64 dataSize_;
    const Placeholder placeholder_;
};

} // namespace

void writeValue(QCborStreamWriter& writer, const Value& value) {
    write(writer, value, 0);
}

QByteArray encodeValue(const Value& value) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writeValue(writer, value);
    return bytes;
}

Value readValue(QCborStreamReader& reader, qint64 dataSize, Placeholder placeholder) {
    return Decoder(reader, dataSize, placeholder).read(0);
}

Value decodeValue(const QByteArray& bytes, Placeholder placeholder) {
    QCborStreamReader reader(bytes);
    Value value = readValue(reader, bytes.size(), placeholder);
    if (reader.currentOffset() != bytes.size())
        refuse(QStringLiteral("The data holds more than one encoded value."));
    return value;
}

} // namespace cloud
