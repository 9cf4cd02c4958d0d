#pragma once

#include "records/UserRole.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QPushButton;
namespace ui {
class Form;
class TextField;
} // namespace ui

// The sign-in page of one role. It checks the address and password locally, signs in through the store
// and hands the window to a fresh session router; in staff mode a second-factor demand goes to the
// authenticator challenge. Student mode also offers the reset e-mail and the way to registration.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(records::UserRole role, QWidget* parent = nullptr);

    records::UserRole role() const { return role_; }
    bool busy() const { return busy_; }
    ui::TextField* emailField() const { return email_; }
    ui::TextField* passwordField() const { return password_; }
    QPushButton* submitButton() const { return submit_; }

private:
    // The validators' sentences go under the fields, the first of them into view; true when every rule
    // holds.
    bool validate();
    void setBusy(bool busy);
    void startSubmit();
    QCoro::Task<void> submit();
    // True when the sign-in completed; false when a second factor was demanded and not given.
    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<void> forgotPassword();

    records::UserRole role_;
    ui::TextField* email_ = nullptr;
    ui::TextField* password_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* forgot_ = nullptr;
    ui::Form* form_ = nullptr;
    bool busy_ = false;
};
