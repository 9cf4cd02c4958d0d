#pragma once

#include "ui/Theme.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <functional>

class InfoChip;
class QToolButton;
namespace ui {
class ElidedLabel;
}

// One accommodation listing of the catalogue section: the title over "<subtitle> | <status>" (and
// " | Image attached" with a picture), then the edit and delete icons of the actions given, or the chip
// "View only" when none is. The delete icon awaits its action and then, while the view given as context
// is still shown, says "<title> deleted.". The tile keeps no state of its own: setEntry shows another.
class ListingAdminTile : public ui::GradientFrame {
    Q_OBJECT
public:
    struct Entry {
        QString title;
        QString subtitle;
        QString status;
        QString imageUrl;
        bool operator==(const Entry&) const = default;
    };
    struct Actions {
        std::function<void()> edit;
        std::function<QCoro::Task<void>()> remove;
    };

    ListingAdminTile(Entry entry, Actions actions, QWidget* context, QWidget* parent = nullptr);

    // Shows this entry with these actions; the same entry changes nothing on screen.
    void setEntry(Entry entry, Actions actions);
    const Entry& entry() const { return entry_; }

    ui::ElidedLabel* titleLabel() const { return title_; }
    ui::ElidedLabel* detailLabel() const { return detail_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }
    InfoChip* viewOnlyChip() const { return viewOnly_; }

private:
    QCoro::Task<void> removeThenTell();

    Entry entry_;
    Actions actions_;
    QPointer<QWidget> context_;
    ui::ElidedLabel* title_ = nullptr;
    ui::ElidedLabel* detail_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* delete_ = nullptr;
    InfoChip* viewOnly_ = nullptr;
};
