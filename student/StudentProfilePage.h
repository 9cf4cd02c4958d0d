#pragma once

#include "records/StudentApplicationCase.h"
#include "records/University.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class HeroSummary;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SectionCard;
class VelmoraStore;
namespace ui {
class CardStrip;
class SwitchTile;
class TextField;
} // namespace ui

// The signed-in student's profile: the journey (stage, counsellor, application cases, reminders, budget,
// comparison of the first four cases, task list, checklist, consultations, saved choices) and the account
// (personal details, privacy requests and their tracker, verification, consent and alert switches, sign-out),
// in fifteen sections. Each section is redrawn only when what it shows changes; the personal-details form is
// refilled only when the stored values change, so that typing survives unrelated notifications.
class StudentProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit StudentProfilePage(QString email, QWidget* parent = nullptr);

    // One university comparison card: the title, the seven lines and the link (none when blank).
    struct ComparisonCard {
        QString title;
        QStringList lines;
        QString linkLabel;
        QString linkAddress;
    };
    static ComparisonCard comparisonCard(const records::StudentApplicationCase& applicationCase,
                                         const QList<records::University>& catalogue);

    // The titles of the sections below the header, as the page lays them out ("" for the untitled
    // personal-details card).
    QStringList sectionTitles() const;
    HeroSummary* header() const { return hero_; }
    ui::CardStrip* comparisonStrip() const { return comparisonStrip_; }
    QList<QCheckBox*> checklistBoxes() const;
    // The eight personal-details fields in order; the e-mail field is always disabled.
    const QList<ui::TextField*>& profileFields() const { return profileFields_; }
    QPushButton* saveProfileButton() const { return saveProfile_; }
    ui::SwitchTile* marketingSwitch() const { return marketingSwitch_; }
    // The seven alert switches in the order shown.
    const QList<ui::SwitchTile*>& alertSwitches() const { return alertSwitches_; }

    // The privacy request of one kind ("Record correction request", ...): the details dialog, then the
    // request. Nothing is stored when the dialog closes without "Send request".
    QCoro::Task<void> requestPrivacyAction(QString kind);

private:
    void refresh();
    SectionCard* addSection(const QString& title, QWidget* body, QWidget* trailing = nullptr);
    // Whether key differs from the one the named section was last drawn with (and remembers it).
    bool changed(const QString& section, const QString& key);

    void refreshJourney();
    void refreshCases();
    void refreshReminders();
    void refreshBudget();
    void refreshComparison();
    void refreshTasks();
    void refreshChecklist();
    void refreshConsultations();
    void refreshSavedChoices();

    void buildAccountSections();
    void refreshPersonalDetails();
    void refreshPreferences();
    void refreshPrivacyTracker();

    QCoro::Task<void> run(QWidget* control, QCoro::Task<void> operation);
    QCoro::Task<void> openBudgetPlanner();
    QCoro::Task<void> saveProfile();
    QCoro::Task<void> saveAlert(int field, bool on, QWidget* control);
    QCoro::Task<void> saveMarketing(bool on);
    QCoro::Task<void> signOut(QWidget* button);

    QString email_;
    VelmoraStore* store_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QHash<QString, QString> drawn_;
    // Whether a section was redrawn in this refresh (its new controls then take their place in the Tab
    // order).
    bool redrawn_ = false;
    HeroSummary* hero_ = nullptr;
    QWidget* journey_ = nullptr;
    QWidget* cases_ = nullptr;
    QWidget* reminders_ = nullptr;
    QWidget* budget_ = nullptr;
    QWidget* comparison_ = nullptr;
    ui::CardStrip* comparisonStrip_ = nullptr;
    QWidget* tasks_ = nullptr;
    QWidget* checklist_ = nullptr;
    QLabel* checklistReady_ = nullptr;
    QWidget* consultations_ = nullptr;
    QWidget* savedChoices_ = nullptr;

    QList<ui::TextField*> profileFields_;
    QStringList filledProfile_;
    QPushButton* saveProfile_ = nullptr;
    QWidget* verification_ = nullptr;
    QWidget* pushNotice_ = nullptr;
    ui::SwitchTile* marketingSwitch_ = nullptr;
    QList<ui::SwitchTile*> alertSwitches_;
    QWidget* privacyTracker_ = nullptr;
};
