#pragma once

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;
class QWidget;

namespace ui {

class TextField;

// The desktop habits of a form of text fields: Enter (or the keypad's Enter) in any of its fields does
// what its main button does, with that button's own busy guard (a disabled button does nothing); after a
// submit that found errors, the first field in error is scrolled into view and takes the focus. Each
// field's error line clears as soon as that field is edited (TextField does that itself).
class Form : public QObject {
    Q_OBJECT
public:
    // fields in visual order; submit is the form's main button.
    Form(QList<TextField*> fields, QAbstractButton* submit, QObject* parent);
    // A form that is all of root (a dialog): its text fields as above, and Enter in any control under
    // root that leaves the key alone (a text field, a drop-down, a check box) does what submit does.
    // Enter in a text of several lines starts a new line; a focused button presses itself.
    Form(QWidget* root, QAbstractButton* submit);

    const QList<TextField*>& fields() const { return fields_; }
    QAbstractButton* submitButton() const { return submit_; }

    // Call after the validators have set their sentences: true when no field shows one; otherwise the
    // first field in error is brought into view, with its error line, and focused.
    bool reportErrors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void submitFromField();

    QList<TextField*> fields_;
    QPointer<QAbstractButton> submit_;
};

// The line edit of the first empty text field under root in tab order, else of its first text field;
// none when root holds no text field.
QLineEdit* firstEmptyField(QWidget* root);
// Puts the focus where a page or dialog that just opened wants it: its first empty field, or root itself.
void focusFirstEmptyField(QWidget* root);

// Lays out at once what is waiting to be laid out, so that geometry read next is what will be shown.
void settleLayouts();
// Scrolls each scroll area around widget so that the whole widget is in view, with a margin.
void bringIntoView(QWidget* widget, int margin = 24);

} // namespace ui
