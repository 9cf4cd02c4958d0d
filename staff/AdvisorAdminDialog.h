#pragma once

#include "records/StaffAdvisor.h"
#include "ui/Dialog.h"

#include <QStringList>

#include <optional>

class QLabel;
namespace ui {
class Choice;
class SwitchTile;
class TextField;
} // namespace ui

// Adds an advisor record (no advisor given) or edits one: name, staff e-mail (editable only when adding),
// specialty and availability. Save checks that the e-mail, trimmed and lower-cased, is in the staff
// domain, then saves through the store and closes with its confirmation. A failing save leaves the dialog
// open without a message; the failure reaches the error capture. The record is not a login account:
// accounts are provisioned with velmora-admin.
class AdvisorAdminDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr double preferredWidth = 540;

    AdvisorAdminDialog(std::optional<records::StaffAdvisor> advisor, int windowWidth, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::StaffAdvisor> advisor);

    // "Admissions", "Visa", "Accommodation", "Jobs", "Documents".
    static const QStringList& specialtyOptions();

    bool isAdding() const { return !advisor_.has_value(); }
    ui::TextField* nameField() const { return name_; }
    ui::TextField* emailField() const { return email_; }
    ui::Choice* specialtyChoice() const { return specialtyChoice_; }
    ui::SwitchTile* availableSwitch() const { return available_; }
    // "Presence: ..."; none when adding.
    QLabel* presenceLabel() const { return presence_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString specialty() const { return specialty_; }
    bool isAvailable() const { return isAvailable_; }

private:
    QCoro::Task<void> save();

    std::optional<records::StaffAdvisor> advisor_;
    QString specialty_;
    bool isAvailable_ = true;
    ui::TextField* name_ = nullptr;
    ui::TextField* email_ = nullptr;
    ui::Choice* specialtyChoice_ = nullptr;
    ui::SwitchTile* available_ = nullptr;
    QLabel* presence_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
