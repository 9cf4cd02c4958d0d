#pragma once

#include "records/ConsultationRecord.h"
#include "ui/FittedListView.h"
#include "ui/PaintedRow.h"

#include <QAbstractListModel>

// Every loaded booking as a list model, in store order. Only what a row shows is compared: a refresh
// with the same rows changes nothing, rows that changed change in place, and rows added or removed are
// inserted or removed around the unchanged ones, so the view keeps its selection and the page its place.
class UpcomingConsultationModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, studentNameRole, detailRole, statusRole };

    using QAbstractListModel::QAbstractListModel;

    void setConsultations(const QList<records::ConsultationRecord>& consultations);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // What a row shows of a booking.
    struct Row {
        QString id;
        QString studentName;
        // The topic, " | " and the time slot.
        QString detail;
        QString status;
        bool operator==(const Row&) const = default;
    };
    const Row& row(int index) const { return rows_[index]; }

private:
    QList<Row> rows_;
};

// Paints a booking as a list row: a calendar badge, the student name in bold over the topic and time
// slot (both plain and wrapped), and the status as a chip at the right (under the texts on a narrow row),
// cut when it is long and then whole in a plain-text tooltip. Layouts are remembered per row's texts and
// width.
class UpcomingConsultationDelegate : public ui::FittedRowDelegate {
    Q_OBJECT
public:
    static constexpr int rowSpacing = 8;

    using ui::FittedRowDelegate::FittedRowDelegate;

    // Where a row's parts lie, relative to its top left corner.
    struct Layout {
        int height = 0;
        QRect name;
        QRect detail;
        QRect chip;
        QString chipText;
    };
    const Layout& layout(const UpcomingConsultationModel::Row& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The status as the chip shows it: cut when it is long.
    static QString shownStatus(const QString& status);

protected:
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    ui::LayoutMemory<Layout> layouts_;
};

// The list: as tall as its rows, so the page around it scrolls; paints only the rows in view. A click
// selects a row.
class UpcomingConsultationView : public ui::FittedListView {
    Q_OBJECT
public:
    explicit UpcomingConsultationView(QWidget* parent = nullptr);

    UpcomingConsultationModel* consultations() const { return model_; }
    // The rectangle of a row, in the view's coordinates.
    QRect rowRect(int row) const { return visualRect(model_->index(row)); }

private:
    UpcomingConsultationModel* model_ = nullptr;
};
