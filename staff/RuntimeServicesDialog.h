#pragma once

#include "records/RuntimeServiceConfig.h"
#include "ui/Dialog.h"

class QBoxLayout;
class QLabel;
class StatusBanner;
class VelmoraStore;
namespace ui {
class Button;
class SwitchTile;
class TextField;
} // namespace ui

// The main administrator's editor of the runtime switches the whole system reads: push delivery, the
// web-push public key and the staff second-factor requirement. It also sends a live push test to one
// student (saving the switches on screen first, and staying open) and opens the backend's messaging
// set-up page. Save puts the switches in force and closes; the store writes them through only for the
// main administrator.
class RuntimeServicesDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr double preferredWidth = 720;
    // The card's inner width is its width less this (its padding on both sides).
    static constexpr double itemInset = 32;

    explicit RuntimeServicesDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context);

    StatusBanner* banner() const { return banner_; }
    ui::Button* setupButton() const { return setupButton_; }
    QLabel* setupText() const { return setupText_; }
    ui::SwitchTile* pushDeliverySwitch() const { return pushSwitch_; }
    ui::TextField* vapidKeyField() const { return vapidKey_; }
    ui::TextField* testRecipientField() const { return testRecipient_; }
    ui::Button* testButton() const { return testButton_; }
    ui::SwitchTile* staffMfaSwitch() const { return mfaSwitch_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    bool pushDeliveryEnabled() const { return pushDeliveryEnabled_; }
    bool staffMfaRequired() const { return staffMfaRequired_; }
    bool saving() const { return saving_; }
    bool sendingTest() const { return sendingTest_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> save();
    QCoro::Task<void> sendTestPush();
    void openCloudMessagingSetup();

    // The settings in force with the switches and the trimmed key on screen.
    records::RuntimeServiceConfig editedConfig() const;
    void fillFromStore();
    void updateTestButton();
    void setSaving(bool saving);
    void placeSetupRow(int width);

    VelmoraStore* store_ = nullptr;
    bool filled_ = false;
    bool pushDeliveryEnabled_ = false;
    bool staffMfaRequired_ = false;
    bool saving_ = false;
    bool sendingTest_ = false;

    StatusBanner* banner_ = nullptr;
    ui::Button* setupButton_ = nullptr;
    QLabel* setupText_ = nullptr;
    QBoxLayout* setupRow_ = nullptr;
    ui::SwitchTile* pushSwitch_ = nullptr;
    ui::TextField* vapidKey_ = nullptr;
    ui::TextField* testRecipient_ = nullptr;
    ui::Button* testButton_ = nullptr;
    ui::SwitchTile* mfaSwitch_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};
