#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace ui {

// Runs its action when it goes out of scope, however the scope is left (a return, an exception, or a
// coroutine that ends): a view's busy state ends whatever the outcome of its operation. The action itself
// checks that its view still exists.
class OnExit {
public:
    explicit OnExit(std::function<void()> action)
        : action_(std::move(action)) {}
    ~OnExit() {
        if (action_)
            action_();
    }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    std::function<void()> action_;
};

// Disables control for as long as the returned guard lives, then enables it again if it still exists:
// the busy state of one operation's own button or switch. A control that had the keyboard focus gets it
// back, unless the focus has moved on from where disabling sent it.
[[nodiscard]] inline OnExit disableWhileBusy(QWidget* control) {
    const bool focused = control && control->hasFocus();
    if (control)
        control->setEnabled(false);
    return OnExit([guard = QPointer<QWidget>(control), focused,
                   movedTo = QPointer<QWidget>(focused ? QApplication::focusWidget() : nullptr)] {
        if (!guard)
            return;
        guard->setEnabled(true);
        if (focused && QApplication::focusWidget() == movedTo)
            guard->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace ui
