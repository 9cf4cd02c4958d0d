#pragma once

#include "cloud/Auth.h"
#include "ui/Dialog.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ActionItem;
class QLabel;
class QPushButton;
class QVBoxLayout;
class VelmoraStore;

namespace ui {
class TextField;
}

// The authenticator enrolment: the secret and its set-up link to copy or open, and the first code.
// It closes with the typed code (as typed) or with no value.
class StaffTotpEnrollmentDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 720;

    // windowSize is the logical size of the window the dialog is shown in.
    StaffTotpEnrollmentDialog(cloud::TotpSecret secret, QString setupAddress, QString accountLabel,
                              QSizeF windowSize, QWidget* parent = nullptr);

    ui::TextField* codeField() const { return codeField_; }
    bool opening() const { return opening_; }
    // The selectable text that starts with prefix ("Secret key: ", ...), or an empty text.
    QString selectableText(const QString& prefix) const;

private:
    void openAuthenticator();

    cloud::TotpSecret secret_;
    QString setupAddress_;
    ui::TextField* codeField_ = nullptr;
    QPushButton* openButton_ = nullptr;
    bool opening_ = false;
};

// The staff member's own second-factor card: whether this session is verified, the authenticator
// factors on the account with a Remove action, a refresh of the security state and the start of an
// authenticator enrolment.
class StaffMfaManagementCard : public QWidget {
    Q_OBJECT
public:
    // The width of the card when it does not fill its row.
    static constexpr int compactWidth = 656;

    explicit StaffMfaManagementCard(bool fullWidth, QWidget* parent = nullptr);

    bool fullWidth() const { return fullWidth_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::vector<cloud::MultiFactorInfo>& factors() const { return factors_; }

    // The title of a factor's row.
    static QString factorTitle(const cloud::MultiFactorInfo& factor);

private:
    QCoro::Task<void> refresh();
    QCoro::Task<void> startEnrollment();
    QCoro::Task<void> remove(QString factorUid, QString displayName);
    void startRefresh();
    void redraw();
    void rebuildStatus();
    QWidget* factorRow(const cloud::MultiFactorInfo& factor);

    const bool fullWidth_;
    VelmoraStore* store_ = nullptr;

    bool loading_ = true;
    bool busy_ = false;
    std::optional<QString> errorText_;
    std::vector<cloud::MultiFactorInfo> factors_;

    QVBoxLayout* actionSlot_ = nullptr;
    ActionItem* actionItem_ = nullptr;
    QString actionTitle_;
    QPushButton* setUpButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QVBoxLayout* statusSlot_ = nullptr;
    QWidget* status_ = nullptr;
    QString statusKey_;
    QList<QPointer<QPushButton>> removeButtons_;
};
