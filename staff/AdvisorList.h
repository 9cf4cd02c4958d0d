#pragma once

#include "records/StaffAdvisor.h"
#include "ui/CardDelegate.h"

// One advisor as the team list shows it: the record (for "Manage") and its two status lines.
struct AdvisorListRow {
    records::StaffAdvisor advisor;
    // Specialty, availability and presence.
    QString details;
    // Open cases and the last activity.
    QString activity;

    bool operator==(const AdvisorListRow&) const = default;
};

// The advisors, by e-mail: a refresh with the same rows changes nothing, and rows of the same advisors
// in the same order change in place, so the view keeps its place and its focus ring. An advisor reads as
// their name.
using AdvisorListModel = ui::RowListModel<AdvisorListRow>;

// Where an advisor card's parts lie, relative to the row's top left corner.
struct AdvisorCardLayout {
    int height = 0;
    QRect name;
    QRect email;
    QRect details;
    QRect activity;
    QRect manage;
};

// Paints an advisor as a warm card: the name in bold, the e-mail, the two status lines (all plain text,
// wrapped) and an outlined "Manage" button at the right, or under the texts on a narrow card. Layouts
// are remembered per row and width.
class AdvisorCardDelegate : public ui::CardDelegate<AdvisorListRow, AdvisorCardLayout> {
    Q_OBJECT
public:
    static constexpr int cardSpacing = 12;
    using Layout = AdvisorCardLayout;

    explicit AdvisorCardDelegate(const ui::FittedListView* view);

protected:
    QStringList layoutTexts(const AdvisorListRow& row) const override;
    Layout layOut(const AdvisorListRow& row, int width) const override;
    void paintParts(QPainter* painter, const AdvisorListRow& row, const Layout& parts,
                    int index) const override;
};

// The advisor list: as tall as its cards, so the page around it scrolls; paints only the cards in view.
// Tab and the arrow keys walk the cards' "Manage" buttons, Enter or Space presses the one with the focus
// ring.
class AdvisorListView : public ui::FittedListView {
    Q_OBJECT
public:
    explicit AdvisorListView(QWidget* parent = nullptr);

    AdvisorListModel* advisors() const { return model_; }
    AdvisorCardDelegate* cardDelegate() const { return delegate_; }
    // The "Manage" button of the advisor's card, in the viewport's coordinates; empty when it is not
    // listed.
    QRect manageRect(const QString& email) const;

Q_SIGNALS:
    void manageRequested(const QString& email);

protected:
    int buttonCount(int row) const override;
    QRect buttonRect(int row, int button) const override;
    void pressButton(int row, int button) override;

private:
    AdvisorListModel* model_ = nullptr;
    AdvisorCardDelegate* delegate_ = nullptr;
};
