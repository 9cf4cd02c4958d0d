/*
 * Turns the store's students into searchable cards and carries out the actions chosen on them.
 * refresh() makes an Entry per student, holding the Source its card was made from, the card and
 * its search text, and reuses entries whose Source is unchanged; applyFilter() then hands copies
 * of the matching cards to the list. Document addresses take a second path: the list reports cards
 * that are still loading, askAddresses() starts the lookups, and the answers go through addresses_
 * back into the cards. Entries are found by e-mail through entryOf_, which must be rebuilt
 * whenever entries_ is replaced.
 */
#include "staff/StaffStudentsTab.h"

#include "shell/ConfirmAction.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "staff/CommunicationLogDialog.h"
#include "staff/StaffCourseRecommendationDialog.h"
#include "staff/StaffNoteDialog.h"
#include "staff/StaffTaskEditorDialog.h"
#include "staff/StaffUploadDocumentDialog.h"
#include "staff/StudentApplicationManagerDialog.h"
#include "staff/StudentCaseDialog.h"
#include "staff/StudentDataOperationsDialog.h"
#include "cloud/Clock.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DirectChatPage.h"
#include "student/StudentSharedDocumentRow.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Notes and contacts a card shows, newest first.
constexpr int shownEntries = 3;

// Holds a control at a width it prefers, which the row it stands in may narrow: the search field's width
// follows the window, but never pushes the card past the window's edge.
class PreferredWidth : public QWidget {
public:
    explicit PreferredWidth(QWidget* child) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(child);
    }
    void setPreferredWidth(int width) {
        preferred_ = width;
        // Tells the surrounding layout that sizeHint() has changed; otherwise it would go on using
        // the width it had cached.
        updateGeometry();
    }
    QSize sizeHint() const override { return {preferred_, QWidget::sizeHint().height()}; }

private:
    int preferred_ = 0;
};

// The lower-cased joined texts of a student that the search reads.
QString searchTextOf(const records::StudentRecord& student) {
    // The fields are joined with spaces in this order, so a search can run across two neighbours:
    // with intake "Fall" and study interest "Law", "fall law" is found and "law fall" is not.
    return QStringList{student.name,   student.email,         student.countryOfOrigin,
                       student.intake, student.studyInterest, student.assignedCounselor,
                       student.applicationStage}
        .join(u' ')
        .toLower();
}

// The text is kept as the case's title in the card, from where the deletion question and its
// closing message take it.
QString caseTitle(const records::StudentApplicationCase& applicationCase) {
    return applicationCase.universityName + QStringLiteral(" \u00B7 ") + applicationCase.courseName;
}

} // namespace

int StaffStudentsTab::searchWidthFor(int windowWidth) {
    // A window of 390 gives 390 - 72 = 318. Windows of 292 or less stay at 220, and those from 412
    // on at 340.
    return std::clamp(windowWidth - 72, 220, 340);
}

StaffStudentsTab::StaffStudentsTab(bool mainAdmin, QWidget* parent)
    : QWidget(parent)
    , mainAdmin_(mainAdmin) {
    setObjectName(QStringLiteral("staffStudentsTab"));
    // The callback works on widgets that are made below, so the constructor fills the tab itself
    // with refresh() as its last step.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    hero_ = new HeroSummary(QStringLiteral("Student case management"),
                            QStringLiteral("Review each lead like a live consultancy case, assign counselors, "
                                           "and track applications from discovery to departure."),
                            {});
    column->addWidget(hero_);

    search_ = new ui::TextField(QStringLiteral("Search students"), ui::icons::search);
    search_->setHint(QStringLiteral("Name, email, intake, country..."));
    // Typing only filters the entries again; no card is rebuilt for it.
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &StaffStudentsTab::applyFilter);
    count_ = new InfoChip(ui::icons::groups, QString());

    list_ = new StudentCaseList;
    connect(list_, &StudentCaseList::actionRequested, this, &StaffStudentsTab::act);
    // Addresses are looked up in answer to this signal, not for each student during refresh().
    connect(list_, &StudentCaseList::loadingDocumentsShown, this, &StaffStudentsTab::askAddresses);
    empty_ = ui::textLabel(emptyText, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);

    auto* searchBox = new PreferredWidth(search_);
    auto* records = ui::columnOf({ui::flowOf({searchBox, count_}, 12), empty_, list_}, 16);
    column->addWidget(new SectionCard(QStringLiteral("Student records"), records));
    column->addStretch(1);
    ui::followWindowWidth(this, [searchBox](int width) { searchBox->setPreferredWidth(searchWidthFor(width)); });
    refresh();
}

// The large lists are compared by shared storage, not by content. Since a Source holds its own
// reference, a change to the store's list has to detach and so no longer shares storage. An equal
// list stored anew also counts as different, which only costs one rebuilt card. Messages are
// compared by number because the card shows nothing else of them.
bool StaffStudentsTab::Source::operator==(const Source& other) const {
    return texts == other.texts && completion == other.completion && shortlist == other.shortlist &&
           requests == other.requests && courses == other.courses && uploads == other.uploads &&
           cases.isSharedWith(other.cases) && shared.isSharedWith(other.shared) && messages == other.messages &&
           notes.isSharedWith(other.notes) && contacts.isSharedWith(other.contacts);
}

// These values can affect any card, so one difference rebuilds them all. The minute is among them
// because cards carry formatLastSeen() texts; it takes effect at the next refresh(), as no timer
// runs for it.
bool StaffStudentsTab::Shared::operator==(const Shared& other) const {
    return advisors.isSharedWith(other.advisors) && universities.isSharedWith(other.universities) &&
           minute == other.minute;
}

// Must cover each student field that cardOf() or searchTextOf() reads. A field left out here would
// keep an old card in use after that field changed.
StaffStudentsTab::Source StaffStudentsTab::sourceOf(const records::StudentRecord& student) const {
    return Source{
        .texts = {student.name, student.email, student.countryOfOrigin, student.intake, student.studyInterest,
                  student.assignedCounselor, student.applicationStage, student.visaStatus,
                  student.accommodationStatus, student.jobSupportStatus},
        .completion = student.completionScore(),
        .shortlist = student.shortlistedUniversityIds,
        .requests = student.applicationRequestUniversityIds,
        .courses = student.selectedCourseByUniversity,
        .uploads = student.uploadedDocuments,
        .cases = student.applicationCases,
        .shared = student.sharedDocuments,
        .messages = student.directMessages.size(),
        .notes = store_->staffNotesByStudent().value(student.email),
        .contacts = store_->communicationLogByStudent().value(student.email),
    };
}

void StaffStudentsTab::refresh() {
    hero_->setStats({
        {QStringLiteral("Students"), QString::number(store_->students().size())},
        {QStringLiteral("Applications"), QString::number(store_->totalApplicationCaseCount())},
        {QStringLiteral("Offers live"), QString::number(store_->offerStageApplicationCaseCount())},
    });
    // Whole minutes by integer division: 119,999 ms is minute 1 and 120,000 ms is minute 2.
    Shared shared{store_->staffAdvisors(), store_->universities(), cloud::Clock::millis() / 60'000};
    // Compared before shared_ is replaced on the next line, or the answer would always be that
    // nothing changed.
    const bool sameShared = shared == shared_;
    shared_ = std::move(shared);
    QList<Entry> entries;
    entries.reserve(store_->students().size());
    for (const std::shared_ptr<records::StudentRecord>& student : store_->students()) {
        Source source = sourceOf(*student);
        // entryOf_ still points into the old entries_ here, so neither may be touched until the
        // loop is done. -1 stands for a student without an entry so far.
        const int before = entryOf_.value(student->email, -1);
        // With 40 students of whom one changed, 39 entries are copied along with their document
        // states and one card is made anew.
        if (sameShared && before >= 0 && entries_[before].source == source) {
            entries.append(entries_[before]);
            continue;
        }
        // Made before source is moved into the entry, because cardOf() reads it.
        StudentCard card = cardOf(*student, source);
        entries.append({std::move(source), std::move(card), searchTextOf(*student)});
    }
    // By name, code unit by code unit: every capital before every small letter, as written.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.card.name < b.card.name; });
    entries_ = std::move(entries);
    // The positions are valid only after the sort. Should two students share an address, the later
    // one in the sorted order is the one found by it.
    entryOf_.clear();
    entryOf_.reserve(entries_.size());
    for (int i = 0; i < entries_.size(); ++i)
        entryOf_.insert(entries_[i].card.email, i);
    applyFilter();
}

void StaffStudentsTab::applyFilter() {
    // One contiguous piece of plain text, made once per keystroke rather than once per student.
    const QString wanted = search_->text().trimmed().toLower();
    // The trimmed text must occur in one piece; its words are not looked for separately. An empty
    // search keeps every entry, and the cards stay in the order of entries_.
    QList<StudentCard> cards;
    for (const Entry& entry : entries_)
        if (wanted.isEmpty() || entry.searchText.contains(wanted))
            cards.append(entry.card);
    count_->label()->setText(QString::number(cards.size()) + QStringLiteral(" students"));
    // Read before the cards are moved into the list, after which their number could no longer be
    // relied on.
    const bool none = cards.isEmpty();
    list_->setCards(std::move(cards));
    list_->setVisible(!none);
    empty_->setVisible(none);
}

// Builds all of a card's texts from the student, with the store supplying the names and labels
// that need other records. What it reads has to be covered by Source or Shared, or refresh() will
// not notice a change to it.
StudentCard StaffStudentsTab::cardOf(const records::StudentRecord& student, const Source& source) const {
    const VelmoraStore& store = *store_;
    StudentCard card;
    card.email = student.email;
    card.name = student.name;
    card.profileLine = student.countryOfOrigin + QStringLiteral(" | Intake: ") + student.intake;
    card.chips = {QStringLiteral("Stage: ") + student.applicationStage,
                  QStringLiteral("Counselor: ") + store.assignedCounselorName(student),
                  QStringLiteral("Completion: %1%").arg(student.completionScore())};
    // The store is asked only when the Source holds notes for this student; an empty list is used
    // as it is. The contacts below are handled in the same way.
    const QList<records::StaffNoteEntry> notes =
        source.notes.isEmpty() ? source.notes : store.staffNotesForStudent(student.email);
    const QList<records::CommunicationLogEntry> contacts =
        source.contacts.isEmpty() ? source.contacts : store.communicationLogForStudent(student.email);
    // The contact figure is the whole log, although the card lists no more than shownEntries of
    // it.
    card.counts = QStringLiteral("Saved universities: %1 | Applications: %2 | Uploaded docs: %3 | Private chat: "
                                 "%4 | Contact log: %5")
                      .arg(student.shortlistedUniversityIds.size())
                      .arg(student.applicationCases.size())
                      .arg(student.uploadedDocuments.size())
                      .arg(student.directMessages.size())
                      .arg(contacts.size());
    // This only tells the card what to offer; act() tests mainAdmin_ again before anything is
    // deleted.
    card.mayDelete = mainAdmin_;
    card.updateLabel = mainAdmin_ ? QStringLiteral("Update Case") : QStringLiteral("Update Progress");
    // The labels read the catalogue for each saved university: asked only of students who saved any.
    if (!student.shortlistedUniversityIds.isEmpty()) {
        card.saved = store.selectedUniversityCourseLabels(student.email);
        if (!student.applicationRequestUniversityIds.isEmpty())
            card.requested = store.applicationRequestLabels(student.email);
    }
    for (const records::StudentApplicationCase& applicationCase : student.applicationCases)
        card.cases.append({applicationCase.id, caseTitle(applicationCase),
                           QStringLiteral("Stage: %1 | Offer: %2 | CAS: %3 | Visa: %4")
                               .arg(applicationCase.stage, applicationCase.offerStatus, applicationCase.casStatus,
                                    applicationCase.visaStatus),
                           QStringLiteral("Deadline: %1 | Documents ready: %2/%3")
                               .arg(formatCalendarDate(applicationCase.deadline))
                               .arg(applicationCase.completedDocuments())
                               .arg(applicationCase.documentChecklist.size())});
    for (const auto& [label, fileName] : student.uploadedDocuments)
        card.uploads.append({label, fileName, fileName});
    // The second text names the uploader too, so the bare file name is kept as a third value: the
    // address key is made from it.
    for (const records::SharedDocument& document : student.sharedDocuments)
        card.shared.append({document.title, document.fileName + QStringLiteral(" \u00B7 from ") + document.uploadedBy,
                            document.fileName});
    // std::min needs both arguments in one type, and size() is a qsizetype while shownEntries is
    // an int. A student with two notes shows both.
    for (int i = 0; i < std::min<qsizetype>(shownEntries, notes.size()); ++i)
        card.notes.append({notes[i].authorName, notes[i].note, formatLastSeen(notes[i].createdAt)});
    for (int i = 0; i < std::min<qsizetype>(shownEntries, contacts.size()); ++i) {
        const records::CommunicationLogEntry& contact = contacts[i];
        card.contacts.append({contact.summary,
                              QStringList{contact.channel, contact.direction, contact.staffName}.join(
                                  QStringLiteral(" \u00B7 ")),
                              formatLastSeen(contact.occurredAt)});
    }
    // Passing all three strings to one arg() call fills them in a single pass, so a status that
    // itself contains "%2" is not replaced again.
    card.lastLine = QStringLiteral("Visa: %1 | Accommodation: %2 | Jobs: %3")
                        .arg(student.visaStatus, student.accommodationStatus, student.jobSupportStatus);
    // Comes last: it needs the e-mail and both document lists, and it ends by sealing the card.
    showDocumentStates(card);
    return card;
}

// The control character keeps the parts apart; without it "ab" with "c" and "a" with "bc" would
// give the same key. The folder is included because a student may have the same file name among
// the uploads and the shared documents.
QString StaffStudentsTab::addressKey(Folder folder, const QString& email, const QString& fileName) {
    return QString::number(int(folder)) + QChar(0x1F) + email + QChar(0x1F) + fileName;
}

void StaffStudentsTab::showDocumentStates(StudentCard& card) const {
    using State = StudentCardDocument::State;
    // Pointers to the two lists, so that the loop changes the card's own documents and not copies.
    for (auto [folder, documents] : {std::pair{Folder::uploads, &card.uploads}, std::pair{Folder::shared, &card.shared}})
        for (StudentCardDocument& document : *documents) {
            // A blank file name is settled at once as unavailable, so askAddresses(), which takes
            // only loading documents, passes it over.
            if (document.fileName.trimmed().isEmpty()) {
                document.state = State::unavailable;
                continue;
            }
            // There are three cases: no entry means no answer yet, an entry without a value means
            // the lookup found no address, and an entry with one makes the document ready.
            const auto found = addresses_.constFind(addressKey(folder, card.email, document.fileName));
            document.state = found == addresses_.constEnd() ? State::loading
                             : found->has_value()           ? State::ready
                                                            : State::unavailable;
        }
    card.seal();
}

void StaffStudentsTab::askAddresses(const QStringList& emails) {
    for (const QString& email : emails) {
        // The list may name a student who has left the store since its cards were set.
        const int index = entryOf_.value(email, -1);
        if (index < 0)
            continue;
        const StudentCard& card = entries_[index].card;
        for (auto [folder, documents] :
             {std::pair{Folder::uploads, &card.uploads}, std::pair{Folder::shared, &card.shared}})
            for (const StudentCardDocument& document : *documents) {
                const QString key = addressKey(folder, email, document.fileName);
                if (document.state != StudentCardDocument::State::loading || asked_.contains(key))
                    continue;
                // Marked before the lookup starts, so the same signal coming again while the
                // answer is under way does not start a second one.
                asked_.insert(key);
                ++addressRequests_;
                store_->startDetached(askAddress(folder, email, document.fileName),
                                      QStringLiteral("StaffStudentsTab"),
                                      QStringLiteral("Document address lookup failed"));
            }
    }
}

// The e-mail and file name are taken by value because the coroutine runs on after its caller's
// strings may be gone. The tab can also go during the wait, hence the test before its members are
// used.
QCoro::Task<void> StaffStudentsTab::askAddress(Folder folder, QString email, QString fileName) {
    QPointer<StaffStudentsTab> self = this;
    VelmoraStore& store = *store_;
    std::optional<QUrl> address;
    if (folder == Folder::uploads)
        address = co_await store.studentDocumentDownloadUrl(fileName, email);
    else
        address = co_await store.staffSharedDocumentDownloadUrl(fileName, email);
    if (!self)
        co_return;
    // Stored without a value too: that entry is what turns the document from loading to
    // unavailable.
    addresses_.insert(addressKey(folder, email, fileName), std::move(address));
    // Answers come one by one: the cards take them together on the next turn.
    if (arrived_.isEmpty())
        QTimer::singleShot(0, this, &StaffStudentsTab::showArrivedAddresses);
    // Added after the test above, so the first answer of a batch finds the set empty and starts
    // the timer, and later ones join it. Waiting for the next turn also keeps an immediate answer
    // from changing the cards while askAddresses() is still going through them.
    arrived_.insert(email);
}

void StaffStudentsTab::showArrivedAddresses() {
    // The set is emptied before the work begins, so an answer arriving afterwards starts a new
    // timer. A student no longer among the entries is skipped, but the address stays in addresses_
    // for a later card.
    for (const QString& email : std::exchange(arrived_, {})) {
        const int index = entryOf_.value(email, -1);
        if (index >= 0)
            showDocumentStates(entries_[index].card);
    }
    // The list holds copies, so the changed cards reach it only by being set again.
    applyFilter();
}

void StaffStudentsTab::openDetached(QCoro::Task<void> dialog) {
    store_->startDetached(std::move(dialog), QStringLiteral("StaffStudentsTab"),
                          QStringLiteral("Student dialog failed"));
}

// Carries out what was chosen on a card. The item is a place in the card's cases, uploads or
// shared documents, according to the action, and the other actions ignore it. A student who has
// gone in the meantime is passed over.
void StaffStudentsTab::act(const QString& email, StudentCardAction action, int item) {
    const int index = entryOf_.value(email, -1);
    if (index < 0)
        return;
    // A copy, because a refresh() while an action is under way replaces entries_ and would leave a
    // reference dangling.
    const StudentCard card = entries_[index].card;
    const QString viewer = store_->currentEmail().value_or(QString());
    switch (action) {
    case StudentCardAction::deleteStudent:
        if (mainAdmin_)
            store_->startDetached(deleteStudent(email, card.name), QStringLiteral("StaffStudentsTab"),
                                  QStringLiteral("Student deletion failed"));
        return;
    case StudentCardAction::updateCase:
        // No dialog opens when the store no longer has the student loaded.
        if (std::shared_ptr<const records::StudentRecord> student = store_->loadedStudent(email))
            openDetached(StudentCaseDialog::open(this, std::move(student), mainAdmin_));
        return;
    case StudentCardAction::openChat:
        // The chat page is made only once a stack is found to take it, so none is left without an
        // owner.
        if (ui::PageStack* stack = ui::PageStack::of(this))
            stack->push(DirectChatPage::forStaff(*store_, email, viewer));
        return;
    case StudentCardAction::uploadToStudent:
        openDetached(StaffUploadDocumentDialog::open(this, email));
        return;
    case StudentCardAction::recommendCourses:
        openDetached(StaffCourseRecommendationDialog::open(this, email, card.name));
        return;
    // Both actions open the same dialog for the whole student; the item is not passed on.
    case StudentCardAction::manageApplications:
    case StudentCardAction::editCase:
        openDetached(StudentApplicationManagerDialog::open(this, email));
        return;
    case StudentCardAction::addStaffNote:
        openDetached(StaffNoteDialog::open(this, email));
        return;
    case StudentCardAction::logContact:
        openDetached(CommunicationLogDialog::open(this, email, card.name));
        return;
    case StudentCardAction::assignTask:
        openDetached(StaffTaskEditorDialog::open(this, viewer, std::nullopt, email, card.name));
        return;
    case StudentCardAction::dataTools:
        openDetached(StudentDataOperationsDialog::open(this, email, card.name));
        return;
    case StudentCardAction::deleteCase:
        // The list may have been showing an older card with more cases, so the place is checked
        // against the present one.
        if (item >= 0 && item < card.cases.size())
            store_->startDetached(deleteCase(card.cases[item].id, card.cases[item].title, email, card.name),
                                  QStringLiteral("StaffStudentsTab"),
                                  QStringLiteral("Application case deletion failed"));
        return;
    case StudentCardAction::uploadedDocument:
        if (item >= 0 && item < card.uploads.size())
            openDocument(Folder::uploads, email, card.uploads[item]);
        return;
    case StudentCardAction::sharedDocument:
        if (item >= 0 && item < card.shared.size())
            openDocument(Folder::shared, email, card.shared[item]);
        return;
    }
}

void StaffStudentsTab::openDocument(Folder folder, const QString& email, const StudentCardDocument& document) {
    // A missing key and a lookup that found nothing both come out as an empty optional here.
    const std::optional<QUrl> address =
        addresses_.value(addressKey(folder, email, document.fileName), std::nullopt);
    // Both are tested because they can differ for a moment: a new address is in addresses_ before
    // showArrivedAddresses() has updated the card's state.
    if (document.state != StudentCardDocument::State::ready || !address) {
        ui::showMessage(this, folder == Folder::uploads ? uploadNotReadyMessage
                                                        : StudentSharedDocumentRow::notReadyMessage);
        return;
    }
    QPointer<StaffStudentsTab> self = this;
    const bool opened = ui::openUrl(*address);
    // The tab is tested again after the call, since it may have been closed or covered while the
    // address was being opened.
    if (!opened && self && ui::PageStack::isShown(self))
        ui::showMessage(self, ExternalResourceButton::failureMessage);
}

// Asks first, then deletes. If the tab goes away while the question is open, nothing is deleted;
// once the deletion has begun, leaving the tab only drops the closing message.
QCoro::Task<void> StaffStudentsTab::deleteStudent(QString email, QString name) {
    QPointer<StaffStudentsTab> self = this;
    VelmoraStore& store = *store_;
    const QString sentence = QStringLiteral("This will remove ") + name +
                             QStringLiteral(" from student records, applications, support cases, consultations, "
                                            "notes, chat, and linked staff logs. This action cannot be undone.");
    const bool yes = co_await confirmAction(this, QStringLiteral("Delete student record?"), sentence,
                                            QStringLiteral("Delete student"), QStringLiteral("Cancel"), true);
    if (!yes || !self)
        co_return;
    co_await store.deleteStudentRecordAndSync(email);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, name + QStringLiteral(" was deleted from student records."));
}

// Follows the same steps as deleteStudent(). The caseTitle parameter hides the helper function of
// that name and holds the title already made for the card; it is passed by value so that it can
// still be shown after the case is gone.
QCoro::Task<void> StaffStudentsTab::deleteCase(QString caseId, QString caseTitle, QString email, QString name) {
    QPointer<StaffStudentsTab> self = this;
    VelmoraStore& store = *store_;
    const QString sentence = QStringLiteral("Remove ") + caseTitle + QStringLiteral(" from ") + name + u'?';
    const bool yes = co_await confirmAction(this, QStringLiteral("Delete application case?"), sentence,
                                            QStringLiteral("Delete"), QStringLiteral("Cancel"));
    if (!yes || !self)
        co_return;
    co_await store.deleteApplicationCaseAndSync(caseId, email);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, caseTitle + QStringLiteral(" was removed."));
}
