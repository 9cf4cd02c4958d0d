/*
 * Shows a listing's picture, or a titled gradient box whenever there is no picture to show. The
 * resolved image owns both widgets, stacked over the same rectangle, and keeps exactly one of them
 * visible. A new listing passes through setListing() to resetImageSource(), which hands the
 * resolved address to the network image; that widget's state changes then decide through
 * showState() which of the two is seen.
 */
#include "student/AccommodationImage.h"

#include "store/PartnerFeed.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/NetworkImage.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr qreal cornerRadius = 18;

// A title of spaces alone counts as missing, but a real title is returned untrimmed.
QString captionFor(const QString& title) {
    return title.trimmed().isEmpty() ? QStringLiteral("Accommodation photo") : title;
}

} // namespace

AccommodationImagePlaceholder::AccommodationImagePlaceholder(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    column->addStretch(1);
    column->addWidget(ui::iconLabel(ui::icons::apartment, 30, ui::palette::seed), 0, Qt::AlignHCenter);
    caption_ = new ui::ElidedLabel(QString(), 1, this);
    ui::styleLabel(caption_, ui::TextStyle::labelLarge, 600, ui::palette::seed);
    caption_->setAlignment(Qt::AlignCenter);
    // The ignored horizontal policy keeps a long title from widening the box; the label elides it
    // to the width it gets.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(caption_);
    column->addStretch(1);
    setTitle(title);
}

void AccommodationImagePlaceholder::setTitle(const QString& title) {
    caption_->setText(captionFor(title));
}

QString AccommodationImagePlaceholder::caption() const {
    return caption_->text();
}

void AccommodationImagePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(box, ui::linearGradient(QRectF(rect()), {ui::palette::calm, ui::palette::featured}));
}

AccommodationResolvedImage::AccommodationResolvedImage(const records::AccommodationListing& listing,
                                                       int decodeWidth, QWidget* parent)
    : QWidget(parent)
    , picture_(new ui::NetworkImage(this))
    , placeholder_(new AccommodationImagePlaceholder(listing.title, this)) {
    // These settings come before resetImageSource(), so the first address is already loaded under
    // them.
    picture_->setCornerRadius(cornerRadius);
    picture_->setWebOnly(true);
    picture_->setDecodeWidth(decodeWidth);
    connect(picture_, &ui::NetworkImage::stateChanged, this, [this] { showState(); });
    resetImageSource(listing);
}

void AccommodationResolvedImage::setListing(const records::AccommodationListing& listing) {
    placeholder_->setTitle(listing.title);
    // The address as the listing gives it is compared, not the resolved one, so a changed title
    // alone starts no new load.
    if (listing.imageUrl != imageUrl_)
        resetImageSource(listing);
}

bool AccommodationResolvedImage::showsPlaceholder() const {
    return picture_->showsPlaceholder();
}

void AccommodationResolvedImage::resetImageSource(const records::AccommodationListing& listing) {
    imageUrl_ = listing.imageUrl;
    const AccommodationImageSource source = resolveAccommodationImageSource(listing);
    picture_->setAddress(source.hasImage() ? source.primaryUrl : QString());
    // Called directly as well, so the visible widget is right even if setting the address emits no
    // state change.
    showState();
}

void AccommodationResolvedImage::showState() {
    placeholder_->setVisible(picture_->showsPlaceholder());
    picture_->setVisible(!picture_->showsPlaceholder());
}

void AccommodationResolvedImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout here. The hidden widget is sized too, so showState() can swap them
    // without another resize.
    picture_->setGeometry(rect());
    placeholder_->setGeometry(rect());
}
