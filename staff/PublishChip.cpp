/*
 * Shows a published flag as chip text and tone; setting the same value again does nothing.
 */
#include "staff/PublishChip.h"

#include "ui/ElidedLabel.h"

PublishChip::PublishChip(bool published, QWidget* parent)
    : InfoChip({}, QString(), parent) {
    // Starts from the opposite value, or setPublished would return early and leave the chip
    // without text.
    published_ = !published;
    setPublished(published);
}

void PublishChip::setPublished(bool published) {
    if (published == published_)
        return;
    published_ = published;
    label()->setText(published ? QStringLiteral("Published") : QStringLiteral("Draft"));
    setTone(published ? publishedTone : draftTone);
}
