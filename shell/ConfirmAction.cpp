/*
 * Builds a two-button dialog, suspends the caller's coroutine until it closes and turns its result
 * into a bool. Only the action button finishes with true.
 */
#include "shell/ConfirmAction.h"

#include "store/Formatting.h"
#include "ui/Dialog.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr double preferredWidth = 420;

} // namespace

QCoro::Task<bool> confirmAction(QWidget* context, QString title, QString sentence, QString actionText,
                                QString keepText, bool destructive) {
    QWidget* window = context->window();
    auto* dialog = new ui::Dialog(title, window);
    dialog->setContent(ui::textLabel(sentence, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // The width is worked out again from the window's width, with 420 as the preferred value.
    dialog->followWindowWidth(window->width(), [](int width) {
        return int(responsiveDialogWidth(QSizeF(width, 0), preferredWidth));
    });
    dialog->addAction(keepText, [dialog] { dialog->finish(); });
    QPushButton* action = dialog->addAction(
        actionText, [dialog] { dialog->finish(true); }, true);
    if (auto* button = qobject_cast<ui::Button*>(action))
        button->setDestructive(destructive);
    // An empty QVariant converts to false, so closing without a value counts as a refusal.
    const QVariant result = co_await ui::showDialog(context, dialog);
    co_return result.toBool();
}
