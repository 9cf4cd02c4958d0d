#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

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
    enum class Kind { outlined, filled, text };
    SupportCaseAction action;
    QString label;
    Kind kind;
};

// The buttons of a case card, in the card's order: a privacy request has its own steps.
QList<SupportCaseButton> supportCaseButtons(bool privacy);
// The status a button sets; none for "Open chat".
std::optional<QString> supportCaseStatus(SupportCaseAction action);

// The inbox's cases as a list model. The same rows change nothing; rows that changed in place (same
// cases in the same order) are updated where they are, so the view keeps its place and current row.
class SupportInboxModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<SupportInboxRow> rows);
    const QList<SupportInboxRow>& rows() const { return rows_; }
    const SupportInboxRow& row(int index) const { return rows_[index]; }
    // The row of a case; -1 when the inbox does not hold it.
    int rowOf(const QString& caseId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<SupportInboxRow> rows_;
};

// Paints a case as a warm card: the title in bold with the status chip at its right, the assignee, the
// summary, a privacy request's two chips and the buttons, each text plain and wrapped. The chip and
// buttons wrap under as whole pieces on a narrow card. Sizes are remembered per row content and width.
class SupportInboxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The gap below each card.
    static constexpr int cardSpacing = 12;

    explicit SupportInboxDelegate(QObject* parent = nullptr);

    // Where a card's parts lie, relative to the row's top left corner.
    struct Layout {
        int height = 0;
        QRect title;
        QRect status;
        QRect assigned;
        QRect summary;
        QRect target;
        QRect updated;
        QList<QRect> buttons;
    };
    const Layout& layout(const SupportInboxRow& row) const;

    void setItemWidth(int width) { itemWidth_ = width; }
    int itemWidth() const { return itemWidth_; }
    // The button drawn with a focus ring (none: an empty case id) and the one under the pointer.
    void setFocusedButton(const QString& caseId, int button);
    void setHoveredButton(const QString& caseId, int button);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

Q_SIGNALS:
    void actionRequested(const QString& caseId, SupportCaseAction action);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    mutable QHash<QString, Layout> layouts_;
    int itemWidth_ = 600;
    QString focusedCase_;
    int focusedButton_ = -1;
    QString hoveredCase_;
    int hoveredButton_ = -1;
};

// The inbox: as tall as its cards, so the page around it scrolls; paints only the cards in view. Tab
// and the arrow keys walk the cards' buttons, Enter or Space presses the one with the focus ring.
class SupportInboxView : public QListView {
    Q_OBJECT
public:
    explicit SupportInboxView(QWidget* parent = nullptr);

    SupportInboxModel* inbox() const { return model_; }
    SupportInboxDelegate* cardDelegate() const { return delegate_; }
    // A button of a row's card in the viewport's coordinates; empty when the card has no such button.
    QRect buttonRect(int row, SupportCaseAction action) const;
    // The button with the keyboard focus: its row (-1 for none) and its place on the card.
    QPair<int, int> focusedButton() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void actionRequested(const QString& caseId, SupportCaseAction action);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitHeight();
    int buttonCount(int row) const;
    // Moves the focus ring by one button; false at either end of the list.
    bool stepFocus(bool forward);
    void setFocusedButton(int row, int button);

    SupportInboxModel* model_ = nullptr;
    SupportInboxDelegate* delegate_ = nullptr;
    int contentHeight_ = 0;
    int measuredWidth_ = 0;
    // Kept by case, so that a refresh that moves the case keeps the ring on it.
    QString focusCase_;
    int focusButton_ = -1;
    int focusRowBeforeReset_ = -1;
};
