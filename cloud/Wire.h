#pragma once

#include "Value.h"

#include <QByteArray>

class QCborStreamReader;
class QCborStreamWriter;

namespace cloud {

// The wire form of values is CBOR. Every kind keeps its kind: integers are CBOR integers, doubles are
// always 64-bit floats (1.0 never comes back as 1), maps are definite-length maps with text keys in the
// map's order. Timestamps and the server-time placeholder carry tags of our own.
inline constexpr quint64 timestampWireTag = 0x56454c01;       // around an integer of microseconds
inline constexpr quint64 serverTimestampWireTag = 0x56454c02; // around null

// Lists and maps nested deeper than this are refused on both sides (the outermost one is level 1). It
// stays above maximumDocumentDepth, so a document too deep arrives whole and gets the document sentence.
inline constexpr int maximumWireDepth = 64;

// Whether the server-time placeholder may appear; query values and cursors hold only real values.
enum class Placeholder { Allowed, Refused };

// Throws CloudError "invalid-argument" when the value nests deeper than maximumWireDepth; the writer then
// holds a partial item.
void writeValue(QCborStreamWriter& writer, const Value& value);
QByteArray encodeValue(const Value& value);

// Reads the item at the reader's position and moves past it, for values inside a larger message.
// dataSize is the size of all the reader's data: counts and lengths that could not fit in what is left
// are refused before anything is read for them. Every refusal is a CloudError "invalid-argument".
Value readValue(QCborStreamReader& reader, qint64 dataSize, Placeholder placeholder = Placeholder::Allowed);
// The one value that the bytes hold, nothing before or after it.
Value decodeValue(const QByteArray& bytes, Placeholder placeholder = Placeholder::Allowed);

} // namespace cloud
