#pragma once

#include "records/AccommodationListing.h"

#include <QWidget>

namespace ui {
class ElidedLabel;
class NetworkImage;
} // namespace ui

// The stand-in for a listing picture: a soft gradient box with an apartment glyph over the listing's
// title on one line ("Accommodation photo" without a title).
class AccommodationImagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit AccommodationImagePlaceholder(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ElidedLabel* caption_ = nullptr;
};

// The picture of a listing, filling its box (cover) with rounded corners: the listing's picture address
// resolved against the partner's image host, loaded from the web only and decoded at most decodeWidth
// wide; the placeholder while it loads, when it fails and when the listing names no picture.
class AccommodationResolvedImage : public QWidget {
    Q_OBJECT
public:
    AccommodationResolvedImage(const records::AccommodationListing& listing, int decodeWidth,
                               QWidget* parent = nullptr);

    // Resolves the picture again only when the listing names another picture address.
    void setListing(const records::AccommodationListing& listing);

    ui::NetworkImage* picture() const { return picture_; }
    AccommodationImagePlaceholder* placeholder() const { return placeholder_; }
    bool showsPlaceholder() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void resetImageSource(const records::AccommodationListing& listing);
    void showState();

    QString imageUrl_;
    ui::NetworkImage* picture_ = nullptr;
    AccommodationImagePlaceholder* placeholder_ = nullptr;
};
