#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

class HeroSummary;
class QPushButton;
class VelmoraStore;
namespace ui {
class Choice;
class SwitchTile;
class TextField;
} // namespace ui

// The signed-in member's own advisor record (name, specialty, availability for case assignment), saved
// through the store, and a second place to sign out. A full page with its own app bar.
//
// The inputs are filled when the page is first shown and again only when the stored advisor values
// change, so what is being typed survives a notification that leaves them as they were. Without an
// advisor record they show the e-mail's local part, "Admissions" and available.
class StaffProfilePage : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList specialtyOptions = {
        QStringLiteral("Admissions"), QStringLiteral("Visa"),      QStringLiteral("Accommodation"),
        QStringLiteral("Jobs"),       QStringLiteral("Documents"),
    };

    explicit StaffProfilePage(QString email, QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    ui::TextField* nameField() const { return name_; }
    // Always disabled, showing the page's e-mail.
    ui::TextField* emailField() const { return emailField_; }
    // Keeps a stored specialty that is none of the options until another is chosen.
    ui::Choice* specialtyChoice() const { return specialty_; }
    ui::SwitchTile* availabilitySwitch() const { return available_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* signOutButton() const { return signOut_; }

private:
    // The advisor values the inputs show: the stored ones, or the defaults without a record.
    struct Profile {
        QString name;
        QString specialty;
        bool available = true;
        friend bool operator==(const Profile&, const Profile&) = default;
    };
    Profile storedProfile() const;
    void refresh();
    void showStats();
    QCoro::Task<void> save();
    QCoro::Task<void> signOut();

    QString email_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    ui::TextField* name_ = nullptr;
    ui::TextField* emailField_ = nullptr;
    ui::Choice* specialty_ = nullptr;
    ui::SwitchTile* available_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* signOut_ = nullptr;
    // What the inputs were last filled with; none before the first fill.
    std::optional<Profile> filled_;
};
