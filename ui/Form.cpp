#include "ui/Form.h"

#include "ui/TextField.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

namespace ui {

Form::Form(QList<TextField*> fields, QAbstractButton* submit, QObject* parent)
    : QObject(parent)
    , fields_(std::move(fields))
    , submit_(submit) {
    for (TextField* field : fields_)
        connect(field, &TextField::submitted, this, &Form::submitFromField);
}

Form::Form(QWidget* root, QAbstractButton* submit)
    : QObject(root)
    , fields_(root->findChildren<TextField*>())
    , submit_(submit) {
    // The key reaches root after the focused control left it; a text field leaves it too, so this is its
    // only path to the button.
    root->installEventFilter(this);
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    submitFromField();
    return true;
}

void Form::submitFromField() {
    // Exactly what the button does: nothing while it is disabled (busy, or not ready to submit).
    if (submit_ && submit_->isEnabled() && !submit_->isHidden())
        submit_->click();
}

bool Form::reportErrors() {
    for (TextField* field : fields_) {
        if (field->error().isEmpty())
            continue;
        // The error lines that just appeared change the geometry; scroll by the geometry that will be shown.
        settleLayouts();
        bringIntoView(field);
        field->lineEdit()->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

QLineEdit* firstEmptyField(QWidget* root) {
    QLineEdit* first = nullptr;
    // The focus chain holds root's descendants in tab order; it is circular over the whole window.
    for (QWidget* widget = root->nextInFocusChain(); widget && widget != root;
         widget = widget->nextInFocusChain()) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        if (!edit || !root->isAncestorOf(edit) || !qobject_cast<TextField*>(edit->parentWidget()))
            continue;
        if (!edit->isEnabled() || !edit->isVisibleTo(root))
            continue;
        if (edit->text().isEmpty())
            return edit;
        if (!first)
            first = edit;
    }
    return first;
}

void focusFirstEmptyField(QWidget* root) {
    if (QLineEdit* edit = firstEmptyField(root))
        edit->setFocus(Qt::OtherFocusReason);
    else
        root->setFocus(Qt::OtherFocusReason);
}

void settleLayouts() {
    // A layout that runs can ask for its parent's; a few rounds reach the window.
    for (int round = 0; round < 6; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void bringIntoView(QWidget* widget, int margin) {
    // Innermost first, so an outer area scrolls to where the inner one put the widget.
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, margin, margin);
    }
}

} // namespace ui
