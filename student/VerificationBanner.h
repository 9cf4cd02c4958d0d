#pragma once

#include <QCoro/QCoroTask>

#include <QFrame>

class QLabel;
class QPushButton;
namespace ui {
class Button;
}

// The student shell's notice while the signed-in address is not verified: the reason, "Resend email" and
// "Refresh". Each action is disabled while it runs and reports its outcome as a floating message while
// the banner is still in its page. The shell keeps one banner for its life and hides it while the
// address is verified, so an answer that arrives as the banner goes is still reported.
class VerificationBanner : public QFrame {
    Q_OBJECT
public:
    static inline const QString reason = QStringLiteral(
        "Verify your email address to keep account recovery and Velmora service messages more reliable.");

    explicit VerificationBanner(QWidget* parent = nullptr);

    // Compact (the window narrower than 760 px): the reason is min(window width - 88, 300) wide;
    // otherwise 420.
    void setCompact(bool compact);

    QPushButton* resendButton() const;
    QPushButton* refreshButton() const;
    QLabel* reasonLabel() const { return reason_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeReason();

    bool compact_ = false;
    int windowWidth_ = 0;
    QLabel* reason_ = nullptr;
    ui::Button* resend_ = nullptr;
    ui::Button* refresh_ = nullptr;
};

// The verification actions of the banner and of the profile page: each disables its button while it runs
// and reports its outcome as a floating message while reporter is still shown. Only the resend reports
// its failure; a failed status refresh reaches the error capture.
QCoro::Task<void> resendVerificationEmail(QWidget* reporter, QWidget* button);
QCoro::Task<void> refreshVerificationStatus(QWidget* reporter, QWidget* button);
