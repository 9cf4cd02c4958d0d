#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <utility>

namespace ui {

// The role by which a model names what identifies a row through a refresh (its key).
inline constexpr int rowKeyRole = Qt::UserRole + 0x4B0;

// Rows of one kind, as a list model for a view that paints them. The same rows change nothing; the same
// rows by key in the same order change in place the rows that differ; anything else starts the list
// again. So a refresh keeps the view's place whenever it can. A row's key (keyOf) answers rowKeyRole; its
// text (textOf) is what an accessibility client reads.
template <typename Row> class RowListModel : public QAbstractListModel {
public:
    using TextOf = std::function<QString(const Row&)>;

    RowListModel(TextOf keyOf, TextOf textOf, QObject* parent = nullptr)
        : QAbstractListModel(parent)
        , keyOf_(std::move(keyOf))
        , textOf_(std::move(textOf)) {}

    void setRows(QList<Row> rows) {
        if (rows == rows_)
            return;
        const bool sameKeys =
            rows.size() == rows_.size() &&
            std::equal(rows.begin(), rows.end(), rows_.begin(),
                       [this](const Row& a, const Row& b) { return keyOf_(a) == keyOf_(b); });
        if (!sameKeys) {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return;
        }
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i] == rows_[i])
                continue;
            rows_[i] = std::move(rows[i]);
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
    const QList<Row>& rows() const { return rows_; }
    const Row& row(int index) const { return rows_[index]; }
    // The row an index of such a model stands for.
    static const Row& rowAt(const QModelIndex& index) {
        return static_cast<const RowListModel*>(index.model())->row(index.row());
    }
    QString keyOf(int index) const { return keyOf_(rows_[index]); }
    // The row of a key; -1 when the list does not hold it.
    int rowOf(const QString& key) const {
        for (int i = 0; i < rows_.size(); ++i)
            if (keyOf_(rows_[i]) == key)
                return i;
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rows_.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return textOf_(rows_[index.row()]);
        if (role == rowKeyRole)
            return keyOf_(rows_[index.row()]);
        return {};
    }

private:
    TextOf keyOf_;
    TextOf textOf_;
    QList<Row> rows_;
};

} // namespace ui
