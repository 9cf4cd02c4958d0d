#pragma once

#include "ui/Icon.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace ui {

// A labelled drop-down with a leading icon, in the theme's field look. Texts are shown as they are
// (never as markup). A value that is not among the options is kept, so a stored value that no option
// names survives until the user picks another; it is shown as an entry of its own, or, with
// setOutsideValueShown(false), as no selection.
class Choice : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString text;
        QString value;
        friend bool operator==(const Option&, const Option&) = default;
    };

    // An empty label leaves the label line out (for a page that labels the field itself).
    explicit Choice(const QString& label = {}, Icon icon = {}, QWidget* parent = nullptr);

    // Replaces the options and keeps the value; nothing changes when the options are the same.
    void setOptions(const QList<Option>& options);
    // Options whose text is their value.
    void setOptions(const QStringList& options);
    const QList<Option>& options() const { return options_; }

    QString value() const { return value_; }
    // Shows value; one that no option has stands first, as its own text.
    void setValue(const QString& value);

    QString label() const;
    QComboBox* comboBox() const { return box_; }
    // Whether a value that no option names stands first as its own entry (the default) rather than
    // leaving the box without a selection.
    void setOutsideValueShown(bool shown);

Q_SIGNALS:
    // The user chose an entry (also the one already shown); never emitted for setValue or setOptions.
    void chosen(const QString& value);

private:
    void fill();

    QLabel* label_ = nullptr;
    QComboBox* box_ = nullptr;
    QList<Option> options_;
    QString value_;
    bool outsideShown_ = true;
};

} // namespace ui
