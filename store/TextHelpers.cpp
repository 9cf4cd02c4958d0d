/*
 * Brings text into the forms the store compares, shows and saves: addresses and status words,
 * shortened text, slugs, file names and error messages. The functions keep no state of their own
 * beyond patterns compiled once, and can be called in any order.
 */
#include "TextHelpers.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"

#include <QRegularExpression>

QString truncateText(const QString& text, qsizetype maximum) {
    const QString trimmed = text.trimmed();
    // The dots come on top of the limit: "abcdefg" with a maximum of 5 becomes "abcde...", 8 units
    // long.
    if (trimmed.size() > maximum)
        return trimmed.left(maximum) + QStringLiteral("...");
    return trimmed;
}

QString slugify(const QString& text) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // Lower-casing must come before the replacement, since the pattern would turn capitals into
    // dashes.
    return text.trimmed().toLower().replace(others, QStringLiteral("-"));
}

QString normalizedEmail(const QString& email) {
    return email.trimmed().toLower();
}

bool equalsTrimmedLower(QStringView text, QStringView lowered) {
    const QStringView trimmed = text.trimmed();
    // Unequal lengths settle most comparisons early and keep the index below within both views.
    if (trimmed.size() != lowered.size())
        return false;
    for (qsizetype i = 0; i < trimmed.size(); ++i)
        if (trimmed[i].toLower() != lowered[i])
            return false;
    return true;
}

QString emailLocalPart(const QString& email) {
    const qsizetype at = email.indexOf(u'@');
    return at < 0 ? email : email.left(at);
}

QString requestPhrase(const QString& kind) {
    // The word must stand alone: "Data Request" is kept, while "Prerequest" still gets the suffix.
    static const QRegularExpression lastWord(QStringLiteral("(^|\\s)request$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return lastWord.match(kind).hasMatch() ? kind : kind + QStringLiteral(" request");
}

QString sanitizedFileName(const QString& fileName) {
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9._-]+"));
    return fileName.trimmed().replace(others, QStringLiteral("_"));
}

QString uniqueStoredFileName(const QString& fileName) {
    return QString::number(cloud::Ids::uniqueMillis(QStringLiteral("stored-file"))) + u'-' +
           sanitizedFileName(fileName);
}

QString errorText(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("Unknown error");
    try {
        // An exception_ptr can't be inspected directly, so it is thrown again and sorted by type.
        std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        return e.code() + QStringLiteral(": ") + e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
