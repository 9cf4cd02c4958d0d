#pragma once

#include "records/StaffAdvisor.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// One advisor as the team list shows it: the record (for "Manage") and its two status lines.
struct AdvisorListRow {
    records::StaffAdvisor advisor;
    // Specialty, availability and presence.
    QString details;
    // Open cases and the last activity.
    QString activity;

    bool operator==(const AdvisorListRow&) const = default;
};

// The advisors as a list model: a refresh with the same rows changes nothing, and rows that change in a
// list of the same length change in place, so the view keeps its current row.
class AdvisorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { emailRole = Qt::UserRole + 1, detailsRole, activityRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<AdvisorListRow> rows);
    const QList<AdvisorListRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<AdvisorListRow> rows_;
};

// Paints an advisor as a warm card: the name in bold, the e-mail, the two status lines (all plain text,
// wrapped) and an outlined "Manage" button at the right, or under the texts on a narrow card. Heights
// are remembered per row and width.
class AdvisorCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int cardSpacing = 12;

    explicit AdvisorCardDelegate(QListView* view);

    struct Geometry {
        QRect card;
        QRect name;
        QRect email;
        QRect details;
        QRect activity;
        QRect manage;
    };
    // Where the parts of the card drawn in rect go.
    Geometry geometry(const QModelIndex& index, const QRect& rect) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width cards are measured at (the view's).
    void setItemWidth(int width) { itemWidth_ = width; }
    void setHovered(const QPersistentModelIndex& index);

Q_SIGNALS:
    void manageRequested(const QString& email);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct Heights {
        int name = 0;
        int email = 0;
        int details = 0;
        int activity = 0;
        bool buttonBelow = false;
    };
    Heights heights(const QModelIndex& index, int width) const;

    QListView* view_;
    mutable QHash<QString, Heights> heights_;
    QPersistentModelIndex hovered_;
    int itemWidth_ = 600;
};

// The advisor list: as tall as its cards, so the page around it scrolls; paints only the cards in view.
// Enter or Space on the current card presses its "Manage".
class AdvisorListView : public QListView {
    Q_OBJECT
public:
    explicit AdvisorListView(QWidget* parent = nullptr);

    AdvisorListModel* advisors() const { return model_; }
    AdvisorCardDelegate* cardDelegate() const { return delegate_; }
    // The "Manage" button of the advisor's card, in the view's coordinates; empty when it is not listed.
    QRect manageRect(const QString& email) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void manageRequested(const QString& email);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitHeight();

    AdvisorListModel* model_ = nullptr;
    AdvisorCardDelegate* delegate_ = nullptr;
    QString currentEmail_;
    int contentHeight_ = 0;
    int measuredWidth_ = 0;
};
