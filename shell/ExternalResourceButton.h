#pragma once

#include "ui/Button.h"

// An outlined button that opens an address in the default browser; when the opener reports it did not,
// it shows "Could not open the link right now." (if the button is still on screen).
class ExternalResourceButton : public ui::Button {
    Q_OBJECT
public:
    static inline const QString failureMessage = QStringLiteral("Could not open the link right now.");

    ExternalResourceButton(const QString& label, const QString& address, ui::Icon icon,
                           QWidget* parent = nullptr);
    const QString& address() const { return address_; }
    void setAddress(const QString& address) { address_ = address; }

private:
    void openAddress();

    QString address_;
};
