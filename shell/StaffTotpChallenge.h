#pragma once

#include "cloud/Auth.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/Dialog.h"

class QWidget;
class VelmoraStore;
namespace ui {
class TextField;
}

// Finishes a staff sign-in that stopped at the second factor: asks for the current authenticator code of
// the account's first authenticator factor, completes the sign-in with it and finalizes the staff
// session. False when the account has no authenticator factor (a message says so) or when the code
// dialog was left without a code; a rejected code and every other failure reach the caller.
QCoro::Task<bool> resolveStaffTotpChallenge(VelmoraStore& store, QWidget* context, QString email,
                                            const cloud::MultiFactorError& error);

// The code dialog of one authenticator factor: closes with the text typed (Verify) or with no value.
class StaffTotpChallengeDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 420;

    explicit StaffTotpChallengeDialog(const cloud::MultiFactorInfo& hint, QWidget* parent = nullptr);
    ui::TextField* codeField() const { return code_; }

private:
    ui::TextField* code_ = nullptr;
};
