#pragma once

#include <QCoro/QCoroTask>

#include <QWidget>

class QPushButton;

// What a workspace shows until its screens exist: the signed-in address and a sign-out action that hands
// the window to a fresh router.
class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(const QString& email, QWidget* parent = nullptr);

private:
    QCoro::Task<void> signOut();

    QPushButton* signOutButton_ = nullptr;
};
