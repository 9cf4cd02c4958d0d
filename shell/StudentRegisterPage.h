/*
 * Declares the sign-up page as a form whose widgets are built once in the constructor and then
 * kept as plain pointers owned by their Qt parents. User input reaches the private flags through
 * the setters and callbacks, and the public accessors only read state or hand out the widgets.
 */
#pragma once

#include "ui/Icon.h"

#include <QCoro/QCoroTask>
#include <QWidget>

// Pointers need no more than these declarations, whereas ui::Icon is included in full because a
// default argument below constructs one.
class QCheckBox;
class QLabel;
class QPushButton;
namespace ui {
class Form;
class TextField;
} // namespace ui

// Creates a student account: the account and first profile details, the terms every student accepts and
// the optional marketing choice; on success the window goes to a fresh session router.
class StudentRegisterPage : public QWidget {
    Q_OBJECT
public:
    explicit StudentRegisterPage(QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool termsAccepted() const { return termsAccepted_; }
    bool marketingOptIn() const { return marketingOptIn_; }
    ui::TextField* nameField() const { return name_; }
    ui::TextField* emailField() const { return email_; }
    ui::TextField* phoneField() const { return phone_; }
    ui::TextField* passwordField() const { return password_; }
    ui::TextField* countryField() const { return country_; }
    ui::TextField* intakeField() const { return intake_; }
    QCheckBox* termsBox() const { return termsBox_; }
    QCheckBox* marketingBox() const { return marketingBox_; }
    QPushButton* createButton() const { return create_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QWidget* buildSectionCard(const QString& eyebrow, const QString& title, const QString& subtitle,
                                     QWidget* child, ui::Icon icon = {});
    QWidget* buildHeader();
    // Creates the button and hint that refreshAction() uses, so it has to run before the first
    // refresh.
    QWidget* buildActionCard();
    void setTermsAccepted(bool accepted);
    void setBusy(bool busy);
    void refreshAction();
    bool validate();
    QCoro::Task<void> registerAccount();

    ui::TextField* name_ = nullptr;
    ui::TextField* email_ = nullptr;
    ui::TextField* phone_ = nullptr;
    ui::TextField* password_ = nullptr;
    ui::TextField* country_ = nullptr;
    ui::TextField* intake_ = nullptr;
    QCheckBox* termsBox_ = nullptr;
    QCheckBox* marketingBox_ = nullptr;
    QPushButton* create_ = nullptr;
    QLabel* actionHint_ = nullptr;
    ui::Form* form_ = nullptr;
    bool termsAccepted_ = false;
    bool marketingOptIn_ = false;
    // True from the start of a submission until its end on a shown page; blocks a second one
    // meanwhile.
    bool busy_ = false;
};
