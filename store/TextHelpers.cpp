#include "TextHelpers.h"

#include <QRegularExpression>

QString truncateText(const QString& text, qsizetype maximum) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() > maximum)
        return trimmed.left(maximum) + QStringLiteral("...");
    return trimmed;
}

QString slugify(const QString& text) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    return text.trimmed().toLower().replace(others, QStringLiteral("-"));
}
