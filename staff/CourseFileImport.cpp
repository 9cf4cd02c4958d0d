/*
 * Lets the user pick a course list, reads it away from the interface thread and adds its courses
 * to a university. pickCourseFile deals with choosing and size, readOnPool with parsing, and
 * importCourseFile runs them in order and reports the outcome on the card.
 */
#include "staff/CourseFileImport.h"

#include "store/CatalogImport.h"
#include "store/OnPool.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/Services.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <memory>

namespace {

using ReadFile = std::shared_ptr<CourseFileRead>;

// The courses of the file, read on the pool; the future carries the reader's CourseImportError.
QFuture<ReadFile> readOnPool(QByteArray bytes, CourseFileFormat format) {
    // The job owns the bytes, so the caller need not keep them. The result is a shared pointer, so
    // passing it out of the future copies no courses.
    return runOnPool([bytes = std::move(bytes), format] {
        return std::make_shared<CourseFileRead>(format == CourseFileFormat::json
                                                    ? readCourseListJson(decodeImportJson(bytes))
                                                    : readCourseCsv(bytes));
    });
}

// Refusals that the staff can act on are told; a file in another encoding or not JSON at all ends the
// import silently and goes to the error capture.
bool endsSilently(const CourseImportError& error) {
    return error.kind() == CourseImportError::Kind::notUtf8 ||
           error.kind() == CourseImportError::Kind::notJson;
}

} // namespace

// No value means that nothing was picked, the file was too large or it could not be read; only the
// size is reported through refuse.
std::optional<QByteArray> pickCourseFile(QWidget* parent, const QString& caption, const QString& filter,
                                         const std::function<void(const QString&)>& refuse) {
    const std::optional<ui::PickedFile> picked = ui::pickFile(parent, caption, filter);
    if (!picked)
        return std::nullopt;
    if (picked->size > maximumCourseFileBytes) {
        refuse(courseFileTooLargeSentence());
        return std::nullopt;
    }
    return picked->read ? picked->read(maximumCourseFileBytes) : std::nullopt;
}

QCoro::Task<void> importCourseFile(QWidget* card, records::University university, CourseFileFormat format) {
    const QPointer<QWidget> shown = card;
    VelmoraStore& store = VelmoraScope::store();
    // Says nothing once the card has been deleted or its page is no longer shown.
    const auto say = [shown](const QString& text) {
        if (shown && ui::PageStack::isShown(shown))
            ui::showMessage(shown, text);
    };
    const bool json = format == CourseFileFormat::json;

    const QString caption = json ? QStringLiteral("Import JSON") : QStringLiteral("Import CSV");
    const QString filter =
        json ? QStringLiteral("JSON course list (*.json)") : QStringLiteral("CSV course list (*.csv)");
    std::optional<QByteArray> bytes = pickCourseFile(card, caption, filter, say);
    if (!bytes)
        co_return;

    // Declared outside the try block because both are used after it. A null read means a refusal,
    // whose text is copied before the exception is gone.
    ReadFile read;
    QString refusal;
    try {
        QFuture<ReadFile> reading = readOnPool(std::move(*bytes), format);
        read = co_await reading;
    } catch (const CourseImportError& error) {
        if (endsSilently(error))
            throw;
        refusal = QString::fromStdString(error.what());
    }
    if (!read) {
        say(refusal);
        co_return;
    }
    // With no course at all, the reader's first message is the most specific reason to show; the
    // general sentence is for a file that gave none.
    if (read->courses.empty()) {
        if (!read->messages.isEmpty())
            say(read->messages.first());
        else
            say(json ? QStringLiteral("No valid courses were found in the JSON file.")
                     : QStringLiteral("No valid courses were found in the CSV."));
        co_return;
    }

    // Counted before the list is moved into the store call. Twelve courses and three messages give
    // "Imported 12 courses and skipped 3 rows."
    const qsizetype imported = qsizetype(read->courses.size());
    const qsizetype skipped = read->messages.size();
    // Not caught: a failed write reaches the error capture; the import goes on when the card has gone.
    co_await store.upsertCourses(std::move(read->courses), university.id);
    if (skipped > 0)
        say(QStringLiteral("Imported %1 courses and skipped %2 rows.").arg(imported).arg(skipped));
    else
        say(QStringLiteral("Imported %1 courses into %2.").arg(QString::number(imported), university.name));
}
