#pragma once

#include "ui/CardDelegate.h"

#include <QList>

#include <optional>

// One case of the support inbox as its card shows it; the tab fills it from the store.
struct SupportInboxRow {
    QString caseId;
    QString studentEmail;
    // The student's name, " · " and the category.
    QString title;
    QString status;
    // "Assigned to " and the advisor's visible name.
    QString assignedTo;
    QString summary;
    // Privacy requests have their own buttons and the two chips below.
    bool privacy = false;
    QString targetLabel;
    // The target chip shows a warning sign in place of the clock.
    bool overdue = false;
    // "Last updated " and the age of the case's last change.
    QString lastUpdated;

    bool operator==(const SupportInboxRow&) const = default;
};

// What a button of a case card does.
enum class SupportCaseAction {
    markInReview,
    markExportReady,
    openChat,
    markInProgress,
    completeRequest,
    resolveCase,
    close
};

struct SupportCaseButton {
    SupportCaseAction action;
    QString label;
    ui::ButtonLook look;
};

// The buttons of a case card, in the card's order: a privacy request has its own steps.
QList<SupportCaseButton> supportCaseButtons(bool privacy);
// The status a button sets; none for "Open chat".
std::optional<QString> supportCaseStatus(SupportCaseAction action);

// The inbox's cases, by case: the same rows change nothing, and rows that changed in place (same cases
// in the same order) are updated where they are, so the view keeps its place and its focus ring. A case
// reads as its title.
using SupportInboxModel = ui::RowListModel<SupportInboxRow>;

// Where a case card's parts lie, relative to the row's top left corner.
struct SupportInboxLayout {
    int height = 0;
    QRect title;
    QRect status;
    QRect assigned;
    QRect summary;
    QRect target;
    QRect updated;
    QList<QRect> buttons;
};

// Paints a case as a warm card: the title in bold with the status chip at its right, the assignee, the
// summary, a privacy request's two chips and the buttons, each text plain and wrapped. The chip and
// buttons wrap under as whole pieces on a narrow card. Sizes are remembered per row content and width.
class SupportInboxDelegate : public ui::CardDelegate<SupportInboxRow, SupportInboxLayout> {
    Q_OBJECT
public:
    // The gap below each card.
    static constexpr int cardSpacing = 12;
    using Layout = SupportInboxLayout;

    explicit SupportInboxDelegate(const ui::FittedListView* view);

protected:
    QStringList layoutTexts(const SupportInboxRow& row) const override;
    Layout layOut(const SupportInboxRow& row, int width) const override;
    void paintParts(QPainter* painter, const SupportInboxRow& row, const Layout& parts,
                    int index) const override;
};

// The inbox: as tall as its cards, so the page around it scrolls; paints only the cards in view. Tab
// and the arrow keys walk the cards' buttons, Enter or Space presses the one with the focus ring.
class SupportInboxView : public ui::FittedListView {
    Q_OBJECT
public:
    explicit SupportInboxView(QWidget* parent = nullptr);

    SupportInboxModel* inbox() const { return model_; }
    SupportInboxDelegate* cardDelegate() const { return delegate_; }
    // A button of a row's card in the viewport's coordinates; empty when the card has no such button.
    QRect buttonRect(int row, SupportCaseAction action) const;

Q_SIGNALS:
    void actionRequested(const QString& caseId, SupportCaseAction action);

protected:
    int buttonCount(int row) const override;
    QRect buttonRect(int row, int button) const override;
    void pressButton(int row, int button) override;

private:
    SupportInboxModel* model_ = nullptr;
    SupportInboxDelegate* delegate_ = nullptr;
};
