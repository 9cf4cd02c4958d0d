#pragma once

#include "staff/RecordEditorDialog.h"
#include "ui/Choice.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// The user's input to a record editor's fields, key by key.
namespace record_editor_input {

// Replaces the field's text by typing text; a new line is a key of its own.
inline void type(QWidget* field, const QString& text) {
    if (auto* line = qobject_cast<ui::TextField*>(field)) {
        line->lineEdit()->clear();
        QTest::keyClicks(line->lineEdit(), text);
    } else if (auto* lines = qobject_cast<ui::TextArea*>(field)) {
        lines->editor()->clear();
        const QStringList rows = text.split(u'\n');
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0)
                QTest::keyClick(lines->editor(), Qt::Key_Return);
            QTest::keyClicks(lines->editor(), rows[i]);
        }
    } else {
        ADD_FAILURE() << "not a text";
    }
}

// As the user picks an entry of the drop-down.
inline void pick(ui::Choice* choice, const QString& text) {
    ASSERT_NE(choice, nullptr);
    QComboBox* box = choice->comboBox();
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// The ways a user leaves an editor without saving.
inline constexpr const char* dismissals[] = {"Escape", "outside", "Cancel"};

// Leaves the editor one of those ways: Escape in its focused control, a click on the backdrop beside
// the card, or Cancel.
inline void dismiss(RecordEditorDialog* dialog, const QString& way) {
    if (way == "Escape")
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    else if (way == "outside")
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    else
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton, {},
                          dialog->cancelButton()->rect().center());
}

} // namespace record_editor_input
