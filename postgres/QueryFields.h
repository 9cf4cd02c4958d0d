#pragma once

#include "cloud/Value.h"

#include <QByteArray>
#include <QString>

namespace postgres {

// How a top-level field is filtered, ordered and counted on: the kind rank of the embedded engine's
// order (null, bool, number, timestamp, text, list, map) and a key compared within the rank.
//
// Numbers, booleans (0 and 1) and timestamps (microseconds) have keys of exact decimal text that the
// server reads as numeric, so an integer and a double compare by their exact values, whatever their
// size, and equal numbers have equal keys (1 and 1.0 are both "1"). Text keys are the text up to its
// first U+0000, as the embedded engine sees text (SQLite's JSON functions end a string there), which the
// server's text could not hold anyway. Lists, maps and the doubles that are no numbers (NaN,
// infinities), which the embedded engine orders as maps, have their stored JSON as key.
struct FieldKey {
    enum class Rank { Null = 0, Bool = 1, Number = 2, Timestamp = 3, Text = 4, List = 8, Map = 9 };

    Rank rank;
    // Empty for null.
    QString key;

    bool isNumeric() const { return rank == Rank::Bool || rank == Rank::Number || rank == Rank::Timestamp; }
};

FieldKey fieldKeyOf(const cloud::Value& value);

// The jsonb text the documents table keeps beside the stored form, for queries: each top-level field as
// [rank] (null) or [rank, key], a list as [rank, key, items] with its items' forms (a list or map
// item as [rank] alone, being compared after reading). A field whose name holds U+0000, which no query
// can name, is left out.
QByteArray queryFields(const cloud::Map& data);

// Whether a stored value can equal the one sought: not when it is NaN or an infinity (stored as tags,
// which no number equals), nor text holding U+0000 (stored keys end before it).
bool canEqualStored(const cloud::Value& sought);

// The jsonb text of a null, bool, finite number, timestamp or text as queryFields holds it, at the top
// level and as a list item: equal forms are equal values.
QByteArray comparableForm(const cloud::Value& value);

} // namespace postgres
