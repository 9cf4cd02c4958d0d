#pragma once

#include <QLabel>

// Who is signed in, in a workspace's app bar: read and never pressed, so plain text without hover,
// focus or a pointing cursor. Plain sits on the bar without a fill of its own; filled is a fully
// rounded white pill.
class EmailPill : public QLabel {
    Q_OBJECT
public:
    enum class Look { plain, filled };
    EmailPill(const QString& text, Look look, QWidget* parent = nullptr);
};
