#pragma once

#include "ui/Button.h"

// An outlined, always enabled button standing where a download or link is not ready: pressing it only
// shows its message as a floating message.
class UnavailableActionButton : public ui::Button {
    Q_OBJECT
public:
    UnavailableActionButton(const QString& label, const QString& message, ui::Icon icon,
                            QWidget* parent = nullptr);
    const QString& message() const { return message_; }

private:
    QString message_;
};
