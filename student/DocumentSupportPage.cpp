/*
 * Builds the page where a student sees the documents shared with them, uploads the required ones
 * and reads how each upload was understood. The constructor lays out the fixed parts, and
 * refresh() fills them from the store; it is also the callback handed to VelmoraScope. Shared rows
 * are kept and reordered, intake tiles are built anew when the uploads differ, and required tiles
 * are told their state. Uploading and opening run as coroutines that may outlast the page, so they
 * watch it through a QPointer. uploading_ holds the labels whose upload is under way and drives
 * the tiles' busy look.
 */
#include "student/DocumentSupportPage.h"

#include "shell/AdaptiveWrapGrid.h"
#include "shell/HeroSummary.h"
#include "shell/PickedUpload.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/DocumentUploadAssessment.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DocumentIconSquare.h"
#include "student/StudentSharedDocumentRow.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"
#include "ui/Services.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor tileBorder{0xE4, 0xD9, 0xC7};
const QColor kindInk{0x7B, 0x8B, 0x84};
const QList<QColor> tileCream{QColor(0xFF, 0xFD, 0xF9), QColor(0xFB, 0xF6, 0xEE)};

ui::GradientFrame* creamTile(QWidget* parent = nullptr) {
    auto* tile = new ui::GradientFrame(tileCream, parent);
    tile->setRadius(20);
    tile->setBorder(tileBorder);
    return tile;
}

ui::ElidedLabel* elided(const QString& text, int maxLines, ui::TextStyle style, int weight = 400,
                        const QColor& color = ui::palette::ink) {
    auto* label = new ui::ElidedLabel(text, maxLines);
    ui::styleLabel(label, style, weight, color);
    return label;
}

// The same, always as tall as its lines, so tiles of one structure share one height.
ui::ElidedLabel* reserved(const QString& text, int maxLines, ui::TextStyle style, int weight = 400,
                          const QColor& color = ui::palette::ink) {
    ui::ElidedLabel* label = elided(text, maxLines, style, weight, color);
    // The line spacing is rounded up before it is multiplied, so no line lacks a fraction of a
    // pixel: 3 lines at 18.4 reserve 3 * 19 = 57.
    label->setMinimumHeight(maxLines * int(std::ceil(QFontMetricsF(label->font()).lineSpacing())));
    return label;
}

// "Uploaded" or "Pending" on its tone.
void stylePill(QLabel* pill, bool uploaded) {
    pill->setText(uploaded ? QStringLiteral("Uploaded") : QStringLiteral("Pending"));
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 10px;")
                            .arg(ui::palette::ink.name(),
                                 uploaded ? QStringLiteral("#DCEDEA") : ui::palette::caution.name()));
}

// How the system read one uploaded file, judged by its name alone.
QWidget* intakeTile(const QString& label, const QString& fileName) {
    const DocumentUploadAssessment assessment = assessDocumentUpload(fileName);
    // Each text below reserves its full number of lines even when it is shorter. refreshIntake()
    // counts on this when it takes the first tile's height for all.
    ui::GradientFrame* tile = creamTile();
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new DocumentIconSquare(label, 40, 20), 0, Qt::AlignLeft);
    column->addSpacing(14);
    column->addWidget(reserved(label, 1, ui::TextStyle::titleMedium, 800));
    column->addSpacing(6);
    column->addWidget(reserved(assessment.detectedKind, 1, ui::TextStyle::bodySmall, 700, kindInk));
    column->addSpacing(10);
    column->addWidget(reserved(assessment.summary, 3, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    column->addSpacing(12);
    column->addWidget(reserved(QStringLiteral("Review fields prepared for staff: ") +
                                   assessment.reviewFields.join(QStringLiteral(", ")),
                               3, ui::TextStyle::bodyMedium, 500));
    column->addSpacing(8);
    column->addWidget(reserved(QStringLiteral("Uploaded file: ") + fileName, 2, ui::TextStyle::bodySmall, 400,
                               ui::palette::mutedInk));
    column->addStretch(1);
    return tile;
}

} // namespace

// One required document: its icon, label, state and hint, the stored file once uploaded, and the upload
// button until then.
class DocumentSupportPage::RequiredTile : public ui::GradientFrame {
public:
    RequiredTile(const StudentDocument& document, DocumentSupportPage* page)
        : ui::GradientFrame(tileCream)
        , label_(document.label) {
        setRadius(20);
        setBorder(tileBorder);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(0);

        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        icon_ = new DocumentIconSquare(document.label, 44, 22);
        head->addWidget(icon_, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(6);
        titles->addWidget(elided(document.label, 2, ui::TextStyle::titleMedium, 800));
        pill_ = ui::textLabel(QString(), ui::TextStyle::labelSmall, 700);
        pill_->setWordWrap(false);
        // Never squeezed below its text, which would drop its rounded ends.
        pill_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        titles->addWidget(pill_, 0, Qt::AlignLeft);
        head->addLayout(titles, 1);
        column->addLayout(head);
        column->addSpacing(12);

        auto* hint = elided(document.hint, 3, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
        hint->setLineHeight(1.45);
        column->addWidget(hint);
        // The gap is a widget and not layout spacing, so that present() can hide it together with
        // the file name.
        fileGap_ = new QWidget;
        fileGap_->setFixedHeight(10);
        column->addWidget(fileGap_);
        // Three lines fit the tile beside the longest hint; a longer name shows whole in the tooltip.
        file_ = elided(QString(), 3, ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
        column->addWidget(file_);
        column->addSpacing(14);
        column->addStretch(1);
        upload_ = ui::outlinedButton(QStringLiteral("Upload document"), ui::icons::upload);
        // The label is captured by value, and the page is the connection's context, so the
        // connection ends with the page.
        connect(upload_, &QPushButton::clicked, page, [page, label = label_] { page->startUpload(label); });
        column->addWidget(upload_, 0, Qt::AlignLeft);
        open_ = ui::outlinedButton(QStringLiteral("Open document"), ui::icons::open_in_new);
        connect(open_, &QPushButton::clicked, page, [this, page] {
            page->store_->startDetached(page->openDocument(label_, open_),
                                        QStringLiteral("DocumentSupportPage"),
                                        QStringLiteral("Student document open failed"));
        });
        column->addWidget(open_, 0, Qt::AlignLeft);
    }

    const QString& label() const { return label_; }

    // Sets the whole state each time and keeps none of its own, so it can be called on every
    // refresh. No stored name means the document is still pending, and only then does the upload
    // button show; while uploading is true that button spins and takes no click.
    void present(const std::optional<QString>& storedName, bool uploading) {
        const bool uploaded = storedName.has_value();
        icon_->setChecked(uploaded);
        stylePill(pill_, uploaded);
        fileGap_->setVisible(uploaded);
        file_->setVisible(uploaded);
        file_->setText(uploaded ? QStringLiteral("Uploaded file: ") + *storedName : QString());
        // An uploaded document is not replaced from this page; the student can open it.
        upload_->setVisible(!uploaded);
        open_->setVisible(uploaded);
        upload_->setEnabled(!uploading);
        upload_->setSpinning(uploading);
    }

private:
    QString label_;
    DocumentIconSquare* icon_ = nullptr;
    QLabel* pill_ = nullptr;
    QWidget* fileGap_ = nullptr;
    ui::ElidedLabel* file_ = nullptr;
    ui::Button* upload_ = nullptr;
    ui::Button* open_ = nullptr;
};

// The labels are more than headings: the store is asked for an upload by its label, and uploading_
// and the tiles go by it too. Rewording one would separate its tile from files already stored
// under the old wording. The number of entries is also the hero's "Required" figure.
const QList<DocumentSupportPage::StudentDocument>& DocumentSupportPage::requiredDocuments() {
    static const QList<StudentDocument> documents = {
        {QStringLiteral("Passport copy"), QStringLiteral("Upload a clear scan of the passport photo page.")},
        {QStringLiteral("Academic transcripts"),
         QStringLiteral("Most recent school or university transcripts.")},
        {QStringLiteral("English language result"),
         QStringLiteral("IELTS, PTE, MOI, or equivalent if required.")},
        {QStringLiteral("Statement of purpose"),
         QStringLiteral("Personal statement for selected programme choices.")},
        {QStringLiteral("Reference letters"),
         QStringLiteral("Academic or professional references depending on programme.")},
        {QStringLiteral("CV / Resume"),
         QStringLiteral("Recommended for postgraduate and career-focused programmes.")},
        {QStringLiteral("Financial evidence"),
         QStringLiteral("Required later for visa and credibility support.")},
    };
    return documents;
}

DocumentSupportPage::DocumentSupportPage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("documentSupportPage"));
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(16);

    // The header comes first; refreshHero puts it in place.
    column_->addWidget(new StatusBanner(
        QStringLiteral(
            "For safer file handling, Velmora only accepts PDF, PNG, JPG, JPEG, DOC, and DOCX files "
            "up to 12 MB in the student upload flow. Executable or archive formats stay blocked."),
        StatusBanner::informationTone, ui::icons::info));

    auto* shared = new QWidget;
    sharedList_ = new QVBoxLayout(shared);
    sharedList_->setContentsMargins(0, 0, 0, 0);
    sharedList_->setSpacing(StudentSharedDocumentRow::spacingBelow);
    sharedEmpty_ = ui::textLabel(QStringLiteral("When our team uploads offer letters or other documents for "
                                                "you, they will appear here."),
                                 ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    sharedList_->addWidget(sharedEmpty_);
    column_->addWidget(new SectionCard(QStringLiteral("Documents from Velmora"), shared));

    QList<QWidget*> tiles;
    for (const StudentDocument& document : requiredDocuments()) {
        auto* tile = new RequiredTile(document, this);
        requiredTiles_.append(tile);
        tiles.append(tile);
    }
    column_->addWidget(
        new SectionCard(QStringLiteral("Required documents"), new AdaptiveWrapGrid(tiles, 280, 252, 12, 12)));

    // Below the required documents, so that the first upload does not move the tile just used.
    auto* intake = new QWidget;
    intakeBody_ = new QVBoxLayout(intake);
    intakeBody_->setContentsMargins(0, 0, 0, 0);
    intakeCard_ = new SectionCard(QStringLiteral("Smart document intake"), intake);
    intakeCard_->setVisible(false);
    column_->addWidget(intakeCard_);
    column_->addStretch(1);
    // Has to come last, because refresh() uses the lists, cards and tiles built above.
    refresh();
}

QList<QWidget*> DocumentSupportPage::intakeTiles() const {
    // isVisibleTo() asks whether the card would show if the page did, so the answer is right even
    // while the page itself is hidden. A hidden card, as with no uploads, gives an empty list.
    return intakeGrid_ && intakeCard_->isVisibleTo(this) ? intakeGrid_->tiles() : QList<QWidget*>{};
}

QWidget* DocumentSupportPage::requiredTile(const QString& label) const {
    for (RequiredTile* tile : requiredTiles_)
        if (tile->label() == label)
            return tile;
    return nullptr;
}

// Brings every part of the page in line with the store. email_ must belong to a student the store
// knows, since the record is used without a check. The uploads are copied, so the hero's count and
// the intake tiles come from the same state.
void DocumentSupportPage::refresh() {
    const records::OrderedMap<QString> uploads = store_->studentByEmail(email_)->uploadedDocuments;
    refreshHero(int(uploads.size()));
    refreshSharedRows();
    refreshIntake(uploads);
    refreshRequiredTiles();
}

void DocumentSupportPage::refreshHero(int uploaded) {
    // With 7 required and 3 uploaded, 4 are pending; with 9 uploaded the difference is -2 and
    // shows as 0.
    const int required = int(requiredDocuments().size());
    // Files under labels the page no longer lists leave nothing pending, never less than nothing.
    const QList<SummaryStat> stats{
        {QStringLiteral("Required"), QString::number(required)},
        {QStringLiteral("Uploaded"), QString::number(uploaded)},
        {QStringLiteral("Pending"), QString::number(std::max(0, required - uploaded))}};
    // Created on the first refresh, when the figures are known, and inserted at index 0 to stand
    // above the banner. Later refreshes only change its figures.
    if (!hero_) {
        hero_ =
            new HeroSummary(QStringLiteral("Application documents"),
                            QStringLiteral("Students can upload required files and staff can track what is "
                                           "still pending before submissions."),
                            stats);
        column_->insertWidget(0, hero_);
    }
    hero_->setStats(stats);
}

void DocumentSupportPage::refreshSharedRows() {
    const QList<records::SharedDocument> documents = store_->studentByEmail(email_)->sharedDocuments;
    // Rows are kept by document, so a row's focus and known address survive the refresh.
    QList<StudentSharedDocumentRow*> rows;
    for (const records::SharedDocument& document : documents) {
        auto kept = std::find_if(sharedRows_.begin(), sharedRows_.end(), [&](StudentSharedDocumentRow* row) {
            return row->document().id == document.id;
        });
        // A row that is reused leaves sharedRows_, so what remains there after the loop is exactly
        // the rows whose documents are gone, and no row can be taken twice.
        if (kept != sharedRows_.end()) {
            StudentSharedDocumentRow* row = *kept;
            sharedRows_.erase(kept);
            row->setDocument(document);
            rows.append(row);
        } else {
            rows.append(new StudentSharedDocumentRow(*store_, email_, document));
        }
    }
    for (StudentSharedDocumentRow* gone : std::as_const(sharedRows_)) {
        // deleteLater() leaves the row alive until the event loop runs again; hiding it takes it
        // out of the layout's space at once.
        gone->hide();
        gone->deleteLater();
    }
    sharedRows_ = rows;
    // Inserting a widget the layout already holds moves it, so kept rows and new ones end up in
    // the store's order at 0, 1, 2 and so on, with the empty note after them.
    for (int i = 0; i < rows.size(); ++i)
        sharedList_->insertWidget(i, rows[i]);
    sharedEmpty_->setVisible(rows.isEmpty());
}

void DocumentSupportPage::refreshIntake(const records::OrderedMap<QString>& uploads) {
    intakeCard_->setVisible(!uploads.isEmpty());
    // Rebuilding is skipped while the uploads are the same. The check for a grid lets the first
    // call build one even when there are no uploads to compare.
    if (uploads == intakeShown_ && intakeGrid_)
        return;
    intakeShown_ = uploads;
    QList<QWidget*> tiles;
    for (const auto& [label, fileName] : uploads)
        tiles.append(intakeTile(label, fileName));
    if (intakeGrid_) {
        intakeGrid_->hide();
        intakeGrid_->deleteLater();
    }
    // Tiles are at least 258 px tall, taller where the theme's lines need it, so no line is cut short.
    const double height = std::max(258, tiles.value(0) ? tiles.first()->minimumSizeHint().height() : 0);
    // One height serves all tiles, taken from the first because they reserve the same lines: a
    // minimum of 240 gives 258, and 270 stays 270. Without tiles value(0) is null and the height
    // is 258.
    intakeGrid_ = new AdaptiveWrapGrid(tiles, 280, height, 12, 12);
    intakeBody_->addWidget(intakeGrid_);
}

void DocumentSupportPage::refreshRequiredTiles() {
    // The tiles learn both facts afresh, the stored name from the store and the busy state from
    // uploading_, so a change to either needs only this call.
    for (RequiredTile* tile : std::as_const(requiredTiles_))
        tile->present(store_->uploadedDocumentName(tile->label(), email_),
                      uploading_.contains(tile->label()));
}

void DocumentSupportPage::startUpload(const QString& label) {
    // One upload per label at a time; different labels may run side by side. The label is entered
    // by pickDocument() itself, which, as a QCoro task, starts running as soon as it is called and
    // not when startDetached() receives it.
    if (uploading_.contains(label))
        return;
    store_->startDetached(pickDocument(label), QStringLiteral("DocumentSupportPage"),
                          QStringLiteral("Student document upload failed"));
}

// Takes the label by value because the coroutine can outlive the caller's string. Once it has
// waited for the upload the page may be gone, so the code from there on uses only the local
// copies, the store reference and guarded pointers, not members.
QCoro::Task<void> DocumentSupportPage::pickDocument(QString label) {
    QPointer<DocumentSupportPage> self = this;
    VelmoraStore& store = *store_;
    const QString email = email_;
    // The message goes to the window the flow started in, even when this page has gone meanwhile.
    QPointer<ui::MessageHost> messages = ui::MessageHost::of(this);
    auto say = [messages](const QString& text) {
        if (messages)
            messages->show(text);
    };
    uploading_.insert(label);
    refreshRequiredTiles();
    // Runs on every way out, be it a cancelled choice, a refused file, a failure or success, so a
    // label cannot stay marked as busy. On success the tile then finds its stored name and changes
    // to the uploaded look.
    const ui::OnExit done([self, label] {
        if (!self)
            return;
        self->uploading_.remove(label);
        self->refreshRequiredTiles();
    });

    const std::optional<ui::PickedFile> picked = ui::pickFile(this, label, studentUploadFileFilter());
    // Closing the file dialog without a choice is no failure, so nothing is said.
    if (!picked)
        co_return;
    // The size the file system reports is judged before a byte is read.
    PickedUpload chosen = readPickedUpload(*picked);
    // A refused file ends here with the assessment's own message, before anything goes to the
    // store.
    if (!chosen.assessment.accepted) {
        say(chosen.assessment.errorMessage);
        co_return;
    }
    // A file that cannot be read is left as if none was chosen.
    if (!chosen.bytes)
        co_return;

    QString message;
    // A failed upload is caught here, so the student reads why in the message and the exception
    // does not leave the coroutine. Either branch sets the text that is shown at the end.
    try {
        // The draft takes over the file's bytes instead of copying them, so chosen.bytes must not
        // be used after this.
        VelmoraStore::DocumentUploadDraft upload{.studentEmail = email,
                                                 .documentLabel = label,
                                                 .fileName = picked->name,
                                                 .bytes = std::move(*chosen.bytes)};
        co_await store.uploadDocumentAndSync(std::move(upload));
        // The name the store recorded: another label may hold the same name already.
        message = label + QStringLiteral(" uploaded as ") +
                  store.uploadedDocumentName(label, email).value_or(picked->name);
    } catch (...) {
        message = readableFailure(std::current_exception());
    }
    say(message);
}

// Asks the store for a download address and hands it to the system to open. Without an upload
// under the label it ends quietly; in the tile the button shows only when there is one.
QCoro::Task<void> DocumentSupportPage::openDocument(QString label, QWidget* button) {
    const std::optional<QString> storedName = store_->uploadedDocumentName(label, email_);
    if (!storedName)
        co_return;
    QPointer<DocumentSupportPage> self = this;
    // Held until the coroutine ends, so the button stays disabled while the address is fetched and
    // a second click starts no second request.
    const ui::OnExit busy = ui::disableWhileBusy(button);
    const std::optional<QUrl> address = co_await store_->studentDocumentDownloadUrl(*storedName, email_);
    // The page may have been closed during the wait, so this check must come before anything below
    // that uses it.
    if (!self)
        co_return;
    // openUrl() is reached only with an address, so a missing address and a failed opening lead to
    // the same message.
    const bool opened = address && ui::openUrl(*address);
    // The message appears only while this page is the one shown; a student who has moved on is not
    // told about it elsewhere.
    if (!opened && ui::PageStack::isShown(this))
        ui::showMessage(this,
                        QStringLiteral("Your uploaded file cannot be opened right now. Please try again "
                                       "shortly."));
}
