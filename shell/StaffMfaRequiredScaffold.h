#pragma once

#include <QCoro/QCoroTask>

#include <QString>
#include <QWidget>

class StaffMfaManagementCard;
class VelmoraStore;

// The page that stands in for the staff workspace while a second factor is required and the current
// sign-in has none: what to do, a recheck, the second-factor card and a way out.
class StaffMfaRequiredScaffold : public QWidget {
    Q_OBJECT
public:
    StaffMfaRequiredScaffold(const QString& email, bool mainAdmin, QWidget* parent = nullptr);

    const QString& email() const { return email_; }
    bool mainAdmin() const { return mainAdmin_; }
    StaffMfaManagementCard* managementCard() const { return card_; }

private:
    QCoro::Task<void> recheck();
    QCoro::Task<void> signOut();

    QString email_;
    bool mainAdmin_;
    VelmoraStore* store_ = nullptr;
    StaffMfaManagementCard* card_ = nullptr;
};
