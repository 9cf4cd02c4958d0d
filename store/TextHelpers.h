#pragma once

#include <QString>

// The text trimmed; when longer than maximum (in UTF-16 code units), its first maximum code units
// followed by "...".
QString truncateText(const QString& text, qsizetype maximum);

// The text trimmed and lower-cased with every run of characters other than a-z and 0-9 turned into
// one "-". The ends are kept as they come out: " Done! " gives "done-".
QString slugify(const QString& text);
