/*
 * Shows one listing as two text lines with icon buttons and rewrites them in place when given
 * another entry. The constructor builds the widgets once; setEntry then decides from the actions
 * present which buttons or chip are visible, and touches the texts only for a different entry. A
 * click on delete starts the removal as a detached coroutine, which reports only once the action
 * has completed.
 */
#include "staff/ListingAdminTile.h"

#include "shell/InfoChip.h"
#include "staff/CatalogAdminRow.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An empty subtitle still keeps its bar, so an entry with only the status "Active" reads " |
// Active".
QString detailOf(const ListingAdminTile::Entry& entry) {
    return entry.subtitle + QStringLiteral(" | ") + entry.status +
           (entry.imageUrl.isEmpty() ? QString() : QStringLiteral(" | Image attached"));
}

} // namespace

ListingAdminTile::ListingAdminTile(Entry entry, Actions actions, QWidget* context, QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent)
    , context_(context) {
    setRadius(18);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 12, 14);

    auto* texts = new QWidget;
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    title_ = new ui::ElidedLabel(QString(), 0);
    ui::styleLabel(title_, ui::TextStyle::titleMedium, 700);
    detail_ = new ui::ElidedLabel(QString(), 0);
    ui::styleLabel(detail_, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    lines->addWidget(title_);
    lines->addWidget(detail_);

    edit_ = ui::iconButton(ui::icons::edit, QStringLiteral("Edit listing"), ui::palette::seed);
    delete_ = ui::iconButton(ui::icons::delete_, QStringLiteral("Delete listing"), ui::palette::danger);
    viewOnly_ = new InfoChip(ui::icons::visibility, QStringLiteral("View only"));
    column->addWidget(new CatalogAdminRow(texts, {edit_, delete_, viewOnly_}, 200));

    // The lambdas look at actions_ when clicked, so a later setEntry needs no new connections.
    connect(edit_, &QToolButton::clicked, this, [this] {
        if (actions_.edit)
            actions_.edit();
    });
    connect(delete_, &QToolButton::clicked, this, [this] {
        if (actions_.remove)
            VelmoraScope::store().startDetached(removeThenTell(), QStringLiteral("ListingAdminTile"),
                                                QStringLiteral("Accommodation delete failed"));
    });
    // The entry and its texts are set before setEntry, which finds them equal and only applies the
    // actions. Left to setEntry alone, an entry with all fields empty would equal the fresh entry_
    // and its detail line would stay blank.
    entry_ = std::move(entry);
    title_->setText(entry_.title);
    detail_->setText(detailOf(entry_));
    setEntry(entry_, std::move(actions));
}

void ListingAdminTile::setEntry(Entry entry, Actions actions) {
    // Actions come before the comparison because std::function objects cannot be compared: an
    // equal entry may still bring new callbacks or lose one.
    actions_ = std::move(actions);
    edit_->setVisible(bool(actions_.edit));
    delete_->setVisible(bool(actions_.remove));
    viewOnly_->setVisible(!actions_.edit && !actions_.remove);
    if (entry == entry_)
        return;
    entry_ = std::move(entry);
    title_->setText(entry_.title);
    detail_->setText(detailOf(entry_));
}

QCoro::Task<void> ListingAdminTile::removeThenTell() {
    // The tile goes with its listing: what follows the deletion reads only what it took along.
    const QPointer<QWidget> context = context_;
    const QString title = entry_.title;
    // If the action throws, the coroutine leaves here and no message claims a deletion.
    co_await actions_.remove();
    if (context && ui::PageStack::isShown(context))
        ui::showMessage(context, title + QStringLiteral(" deleted."));
}
