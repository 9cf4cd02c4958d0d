#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace ui {

// A dialog shown inside the window over a dimmed backdrop: a title, content and a row of actions.
// finish() closes it with a result; its awaiter gets an empty value when it closes without one. While it
// is open, Tab stays inside it; it is one Form, so Enter in any of its one-line controls (text fields,
// drop-downs) presses its primary action.
class Dialog : public QWidget {
    Q_OBJECT
public:
    explicit Dialog(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // The content below the title; the dialog owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Adds a button to the action row, in order; primary buttons are filled, and the last one added is
    // the one Enter presses.
    QPushButton* addAction(const QString& text, std::function<void()> onPress, bool primary = false);
    QPushButton* primaryAction() const { return primary_; }
    // The card's width in logical pixels (see responsiveDialogWidth) and the most height before scrolling.
    void setCardWidth(int width);
    // Sets the card's width to cardWidthFor(the window's width) now and again whenever the window's width
    // changes while the dialog is open, keeping the card centred over the window.
    void followWindowWidth(int windowWidth, std::function<int(int windowWidth)> cardWidthFor);
    void setMaximumContentHeight(int height);

    void finish(QVariant result = {});
    bool isFinished() const { return finished_; }

Q_SIGNALS:
    void finished(QVariant result);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QLabel* title_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* primary_ = nullptr;
    bool finished_ = false;
};

// Content for setContent that scrolls once the dialog has less room than it needs: a frameless scroll
// area as tall as content laid out at contentWidth (the card's width less its padding).
QScrollArea* scrollingContent(QWidget* content, int contentWidth);

// Shows the dialog over context's window and completes with its result. A click on the backdrop, or
// Escape, closes it without a value when dismissible; otherwise both do nothing. The focus goes to its
// first field (firstDialogField), else to the card, where Tab starts. The dialog is deleted after it closes.
QCoro::Task<QVariant> showDialog(QWidget* context, Dialog* dialog, bool dismissible = true);

// Where a dialog's focus starts: its first empty text (one line or several) in tab order, else its first
// field of any kind (text, drop-down, spin box); none when it has no field.
QWidget* firstDialogField(QWidget* dialog);

// The topmost dialog open in widget's window, or none (tests drive dialogs through it).
Dialog* openDialog(QWidget* widget);

// Closes every dialog open in widget's window without a value: what a screen opened does not outlive
// the screen when the window is handed to another.
void finishOpenDialogs(QWidget* widget);

} // namespace ui
