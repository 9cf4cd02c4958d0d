#pragma once

#include "ui/Icon.h"

#include <QList>
#include <QString>
#include <QStringList>

// The built-in content of the life-in-the-UK page: travel regions with their cards, the railcards and
// the practical support topics. Link addresses come from GuideLinks.h.

struct ResourceLink {
    QString label;
    QString address;
};

struct TravelCardOption {
    QString name;
    QString description;
    QStringList steps;
    QList<ResourceLink> links;
    QString route;
    QString savings;
};

struct TravelRegionGuide {
    QString region;
    QString operatorName;
    QString contactless;
    QString summary;
    QList<TravelCardOption> options;
};

struct PostArrivalSupportItem {
    QString title;
    QString description;
    ui::Icon icon;
    QStringList steps;
    QList<ResourceLink> links;
};

// In dropdown order; London first.
const QList<TravelRegionGuide>& travelRegionGuides();
// The first region of that name; London when none has it.
const TravelRegionGuide& travelRegionGuide(const QString& region);
const QList<TravelCardOption>& railcardOptions();
const QList<PostArrivalSupportItem>& postArrivalSupportItems();
