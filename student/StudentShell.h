#pragma once

#include <QCoro/QCoroTask>

#include <QWidget>

class QPushButton;

// The student workspace of the signed-in student. For now it shows the address and a sign-out action.
class StudentShell : public QWidget {
    Q_OBJECT
public:
    explicit StudentShell(QString email, QWidget* parent = nullptr);
    const QString& email() const { return email_; }

private:
    QCoro::Task<void> signOut();

    QString email_;
    QPushButton* signOutButton_ = nullptr;
};
