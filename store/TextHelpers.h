#pragma once

#include <QString>

#include <exception>

// The text trimmed; when longer than maximum (in UTF-16 code units), its first maximum code units
// followed by "...".
QString truncateText(const QString& text, qsizetype maximum);

// The text trimmed and lower-cased with every run of characters other than a-z and 0-9 turned into
// one "-". The ends are kept as they come out: " Done! " gives "done-".
QString slugify(const QString& text);

// An address as records, document paths and storage paths hold it: trimmed and lower-cased.
QString normalizedEmail(const QString& email);

// Whether the text, trimmed and lower-cased character by character, is the given lower-cased text
// (a normalised address, a status word), without allocating: for the dashboards, which compare every
// record on each redraw.
bool equalsTrimmedLower(QStringView text, QStringView lowered);

// The part of an address before its first "@"; the whole text when it has none.
QString emailLocalPart(const QString& email);

// A request kind as a phrase naming a request: the kind and " request", or the kind alone when its last
// word already is "request" ("Record correction request" is not a "... request request").
QString requestPhrase(const QString& kind);

// A picked file name made safe to store: trimmed, with every run of characters other than A-Z, a-z,
// 0-9, ".", "_" and "-" turned into one "_".
QString sanitizedFileName(const QString& fileName);

// A stored file name that no other upload of this process shares: milliseconds from the identifier
// source, "-", and the sanitised name.
QString uniqueStoredFileName(const QString& fileName);

// The text form of whatever was thrown, for logs and captured errors: a backend error's code and
// message, an exception's own text, else "Unknown error".
QString errorText(const std::exception_ptr& error);
