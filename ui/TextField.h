#pragma once

#include "ui/Icon.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QAction;

namespace ui {

// A labelled text field with a leading icon and a message line under it that shows the field's
// validation sentence until the field is edited. Password fields get an eye button that shows and hides
// the text. Enter in it emits submitted (a Form turns that into its main button's press).
class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(const QString& label, Icon icon = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    QString label() const;
    QLineEdit* lineEdit() const { return edit_; }

    // Hidden text with the eye toggle (its icon is the crossed eye while the text is hidden).
    void setPassword(bool password);
    bool textHidden() const;
    void setTextHidden(bool hidden);
    QAction* revealAction() const { return reveal_; }

    // The validation sentence under the field; an empty text clears it, and so does an edit.
    void setError(const QString& error);
    QString error() const;

Q_SIGNALS:
    void submitted();

private:
    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QAction* reveal_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace ui
