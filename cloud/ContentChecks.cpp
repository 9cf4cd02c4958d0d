/*
 * Holds fixed text rules and fixed data behind three independent functions: a pattern search for
 * contact details, a choice of display name, and a constant slot table.
 */
#include "ContentChecks.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace cloud {

// One matching pattern is enough. The telephone pattern needs at least nine characters from its
// first digit to its last, so "1234 5678" is caught and "12345678" is not.
bool containsBlockedContactInfo(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return false;
    // Without Unicode properties \d is an ASCII digit, \s ASCII white space and \b an ASCII word boundary.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"([a-z0-9._%+\-]+@[a-z0-9.\-]+\.[a-z]{2,})")),
        QRegularExpression(QStringLiteral(R"(https?://)")),
        QRegularExpression(QStringLiteral(R"(www\.)")),
        QRegularExpression(QStringLiteral(R"(\+?\d[\d\s\-\(\)]{7,}\d)")),
        QRegularExpression(QStringLiteral(
            R"(\b(whatsapp|telegram|snapchat|instagram|insta|facebook|wechat|signal|discord)\b)")),
    };
    return std::any_of(std::begin(patterns), std::end(patterns),
                       [&](const QRegularExpression& pattern) { return pattern.match(t).hasMatch(); });
}

QString communityDisplayName(const QString& nickname, const QString& name) {
    const QString trimmed = nickname.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // Splitting an empty name gives one empty word, so the fallback below takes over; " one two "
    // gives "one".
    const QString firstWord = name.trimmed().split(whitespace).value(0);
    return firstWord.isEmpty() ? QStringLiteral("Student") : firstWord;
}

std::span<const BuiltInConsultationSlot> builtInConsultationSlots() {
    // Static storage keeps the array alive after the return, as the span only points at it.
    static constexpr BuiltInConsultationSlot slots[] = {
        {"monday-1000-am", "Monday, 10:00 AM"},       {"tuesday-200-pm", "Tuesday, 2:00 PM"},
        {"wednesday-1130-am", "Wednesday, 11:30 AM"}, {"thursday-400-pm", "Thursday, 4:00 PM"},
        {"friday-100-pm", "Friday, 1:00 PM"},
    };
    return slots;
}

} // namespace cloud
