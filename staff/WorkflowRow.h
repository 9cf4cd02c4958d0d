#pragma once

#include <QWidget>

class QLabel;

// A labelled count: the label in semi-bold across the free width and, at the right end, a pale pill with
// the count followed by the suffix; 14 px of space below.
class WorkflowRow : public QWidget {
    Q_OBJECT
public:
    WorkflowRow(const QString& label, int count, QString suffix = {}, QWidget* parent = nullptr);

    // Shows another count in place.
    void setCount(int count);
    int count() const { return count_; }
    QLabel* label() const { return label_; }
    QLabel* pill() const { return pill_; }

private:
    int count_ = 0;
    QString suffix_;
    QLabel* label_ = nullptr;
    QLabel* pill_ = nullptr;
};
