#pragma once

#include <QWidget>

// The student workspace of the signed-in student. For now it shows the address and a sign-out action.
class StudentShell : public QWidget {
    Q_OBJECT
public:
    explicit StudentShell(QString email, QWidget* parent = nullptr);
    const QString& email() const { return email_; }

private:
    QString email_;
};
