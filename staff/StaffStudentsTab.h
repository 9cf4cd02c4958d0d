#pragma once

#include "records/CommunicationLogEntry.h"
#include "records/StaffAdvisor.h"
#include "records/StaffNoteEntry.h"
#include "records/StudentRecord.h"
#include "records/University.h"
#include "staff/StudentCaseList.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <optional>

class HeroSummary;
class InfoChip;
class QLabel;
class VelmoraStore;
namespace ui {
class TextField;
}

// "Students": the consultancy's case list. A header of three counts, then the search and one card per
// student that passes it, ordered by name. Every keystroke filters the cards kept from the last store
// refresh; a store change rebuilds the cards and shows them in place. Each card's buttons open the
// student's dialogs or chat; the main administrator may also delete the student.
class StaffStudentsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString emptyText = QStringLiteral("No students matched the current search.");
    static inline const QString uploadNotReadyMessage = QStringLiteral(
        "This document is not ready for direct download yet. Velmora may still be syncing file storage "
        "for this record.");

    explicit StaffStudentsTab(bool mainAdmin, QWidget* parent = nullptr);

    // The search field's width on a window this wide.
    static int searchWidthFor(int windowWidth);

    HeroSummary* header() const { return hero_; }
    ui::TextField* searchField() const { return search_; }
    InfoChip* countChip() const { return count_; }
    StudentCaseList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    // How many download addresses the tab has asked the store for.
    int addressRequests() const { return addressRequests_; }

private:
    // What a card is made from, held as copies: the store's lists share their data with these until
    // the store changes them, so an unchanged student is told apart by a look at the list's data and
    // its card is kept, not made again.
    struct Source {
        QStringList texts;
        int completion = 0;
        records::OrderedTextSet shortlist;
        records::OrderedTextSet requests;
        records::OrderedMap<QString> courses;
        records::OrderedMap<QString> uploads;
        QList<records::StudentApplicationCase> cases;
        QList<records::SharedDocument> shared;
        qsizetype messages = 0;
        QList<records::StaffNoteEntry> notes;
        QList<records::CommunicationLogEntry> contacts;
        bool operator==(const Source& other) const;
    };
    // What every card reads besides its student: the advisors' names, the catalogue's labels, and the
    // minute its ages are counted to.
    struct Shared {
        QList<records::StaffAdvisor> advisors;
        QList<records::University> universities;
        qint64 minute = 0;
        bool operator==(const Shared& other) const;
    };
    struct Entry {
        Source source;
        StudentCard card;
        QString searchText;
    };
    enum class Folder { uploads, shared };

    void refresh();
    void applyFilter();
    Source sourceOf(const records::StudentRecord& student) const;
    StudentCard cardOf(const records::StudentRecord& student, const Source& source) const;
    void showDocumentStates(StudentCard& card) const;
    static QString addressKey(Folder folder, const QString& email, const QString& fileName);
    void askAddresses(const QStringList& emails);
    QCoro::Task<void> askAddress(Folder folder, QString email, QString fileName);
    void showArrivedAddresses();

    void act(const QString& email, StudentCardAction action, int item);
    void openDetached(QCoro::Task<void> dialog);
    void openDocument(Folder folder, const QString& email, const StudentCardDocument& document);
    QCoro::Task<void> deleteStudent(QString email, QString name);
    QCoro::Task<void> deleteCase(QString caseId, QString caseTitle, QString email, QString name);

    bool mainAdmin_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    ui::TextField* search_ = nullptr;
    InfoChip* count_ = nullptr;
    StudentCaseList* list_ = nullptr;
    QLabel* empty_ = nullptr;

    // Every loaded student's card, in the list's order, as of the last store refresh.
    QList<Entry> entries_;
    Shared shared_;
    QHash<QString, int> entryOf_;
    // Download addresses by folder, student and file name: each asked once, kept when it arrives.
    QSet<QString> asked_;
    QHash<QString, std::optional<QUrl>> addresses_;
    int addressRequests_ = 0;
    // Students whose addresses arrived since their cards were last shown.
    QSet<QString> arrived_;
};
