/*
 * Drives the three catalogue editors, for universities, courses and accommodation listings,
 * through the form they share. A test signs in with a seeded catalogue, starts an editor from an
 * Opener, types by field label, and saves or dismisses. Results are compared in two places: the
 * store's catalogue in memory and the backend's documents, which can differ while a write is
 * waiting or after it failed. Pictures come from a faked file picker that records how it was read.
 * Many tests run one table of cases over all three editors, closing each dialog before the next
 * opens.
 */
#include "RecordEditorInput.h"
#include "StaffPageFixture.h"

#include "staff/AccommodationEditorDialog.h"
#include "staff/AdminField.h"
#include "staff/CatalogImageField.h"
#include "staff/CourseEditorDialog.h"
#include "staff/UniversityEditorDialog.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/NetworkImage.h"
#include "ui/Switch.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <future>

namespace {

using Upsert = VelmoraStore::CatalogUpsert;

// The tests compare these sentences whole. The course form has a wording of its own for missing
// fields, so the two must not be swapped in the case tables.
const QString incomplete = QStringLiteral("Please complete all required fields.");
const QString incompleteCourse = QStringLiteral("Please complete all required course fields.");
const QString uploadFailed =
    QStringLiteral("The image could not be uploaded right now. Please try again shortly.");

// All courses made here differ in their name alone. The name also gives the slug by which a course
// is found, so "Law" is looked up as "law" and "MSc Data Science" as "msc-data-science".
records::Course course(const QString& name) {
    records::Course c;
    c.name = name;
    c.level = QStringLiteral("Postgraduate");
    c.duration = QStringLiteral("1 year");
    c.fee = QStringLiteral("GBP 27,250");
    c.summary = QStringLiteral("Machine learning and data engineering.");
    c.tags = {QStringLiteral("AI"), QStringLiteral("Data")};
    c.sourceUrl = QStringLiteral("https://www.leeds.ac.uk/courses/data-science");
    c.intake = QStringLiteral("September");
    c.campus = QStringLiteral("Main campus");
    c.academicRequirements = QStringLiteral("A 2:1 honours degree.");
    c.englishRequirements = QStringLiteral("IELTS 6.5 overall.");
    c.documentsRequired = {QStringLiteral("Passport"), QStringLiteral("Transcripts")};
    return c;
}

// Built afresh on each call, so a test can change its copy and still call this again for the
// expected original. The identifier equals the slug of the name, which the tests for taken
// identifiers rely on. It starts unpublished, unlike a new entry, so a form that fell back to its
// default would be noticed.
records::University leeds() {
    records::University u;
    u.id = QStringLiteral("university-of-leeds");
    u.name = QStringLiteral("University of Leeds");
    u.city = QStringLiteral("Leeds");
    u.country = QStringLiteral("United Kingdom");
    u.destination = QStringLiteral("England");
    u.countryGroup = QStringLiteral("United Kingdom");
    u.description = QStringLiteral("A Russell Group university in West Yorkshire.");
    u.accommodation = QStringLiteral("Halls close to campus.");
    u.jobs = QStringLiteral("Part-time work in the city.");
    u.visaSupport = QStringLiteral("International office help.");
    u.courses = {course(QStringLiteral("MSc Data Science")), course(QStringLiteral("Law"))};
    u.isPublished = false;
    return u;
}

// A listing with every detail the editor does not show.
records::AccommodationListing oceanHall() {
    records::AccommodationListing l;
    l.id = QStringLiteral("ocean-hall");
    // Ties the listing to the seeded university by its identifier.
    l.universityId = QStringLiteral("university-of-leeds");
    l.title = QStringLiteral("Ocean Hall");
    l.city = QStringLiteral("Leeds");
    l.type = QStringLiteral("Hall");
    l.price = QStringLiteral("GBP 180 per week");
    l.summary = QStringLiteral("En-suite rooms near campus.");
    l.walkingDistance = QStringLiteral("10 min");
    l.roomType = QStringLiteral("En-suite");
    l.bookingSupport = QStringLiteral("Velmora helps with the contract.");
    l.features = {QStringLiteral("Gym"), QStringLiteral("Study rooms")};
    l.listingUrl = QStringLiteral("https://partner.example/ocean-hall");
    l.address = QStringLiteral("1 Ocean Road, Leeds");
    l.country = QStringLiteral("United Kingdom");
    l.deposit = QStringLiteral("GBP 250");
    l.availability = QStringLiteral("From September");
    l.leaseDuration = QStringLiteral("51 weeks");
    l.facts = {QStringLiteral("24h security")};
    l.distances = {QStringLiteral("5 min to the library")};
    l.unitOptions = {QStringLiteral("Studio"), QStringLiteral("Twin")};
    l.commonAmenities = {QStringLiteral("Cinema room")};
    l.roomAmenities = {QStringLiteral("Desk")};
    l.billsIncluded = {QStringLiteral("Wifi"), QStringLiteral("Energy")};
    // Unpublished for the same reason as Leeds: the form's default is on, so the given value has
    // to be seen to arrive.
    l.isPublished = false;
    return l;
}

using Opener = std::function<QCoro::Task<void>(QWidget* context)>;

// No entry given means that a new one is made. The opener opens nothing yet; the dialog's task is
// created when openEditor calls it with a page, which lets a case table hold editors that are
// opened one after another.
Opener newUniversity() {
    return [](QWidget* context) { return UniversityEditorDialog::open(context, std::nullopt); };
}
Opener editUniversity(records::University university) {
    // The record is captured by copy, so the opener can be kept in a table and called more than
    // once after the argument is gone.
    return [university](QWidget* context) { return UniversityEditorDialog::open(context, university); };
}
Opener newCourse() {
    // A course is edited within a university, so the editor is handed Leeds as well; it takes this
    // record and not one looked up in the store.
    return [](QWidget* context) { return CourseEditorDialog::open(context, leeds(), std::nullopt); };
}
Opener editCourse(records::Course given) {
    return [given](QWidget* context) { return CourseEditorDialog::open(context, leeds(), given); };
}
Opener newListing() {
    return [](QWidget* context) { return AccommodationEditorDialog::open(context, std::nullopt); };
}
Opener editListing(records::AccommodationListing listing) {
    return [listing](QWidget* context) { return AccommodationEditorDialog::open(context, listing); };
}

// A file as the picker hands it: its bytes are read only when asked, and each read is recorded.
struct FakeFile {
    QString name;
    QByteArray bytes;
    // Empty means that the true length is reported. A test sets it to make the picker's size
    // disagree with the bytes, as when a file changes after it was chosen.
    std::optional<qint64> reportedSize;
    // Holds the limit passed to each read, in order. An empty list proves that the bytes were
    // never asked for.
    QList<qint64> reads;
};

// A window of a staff session (Lee, or the main administrator for listings) whose catalogue holds the
// University of Leeds (two courses) and, where a test adds it, Ocean Hall; a file picker that hands out
// the test's file, or none.
class CatalogEditorDialogTest : public StaffPageFixture {
protected:
    ScopedTheme theme;
    QWidget* page = nullptr;
    // While this is empty the picker answers with no file. Tests assign it again between uploads;
    // the picker looks at it when it is called and not when it is installed.
    std::optional<FakeFile> file;
    // Starts from the services in force and replaces the file picker alone. It is declared after
    // the file it reads, and members are destroyed in reverse order, so the file outlives it.
    ui::ScopedServices picker{[this] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [this](QWidget*, const QString&, const QString&) -> std::optional<ui::PickedFile> {
            if (!file)
                return std::nullopt;
            // The size is passed on by itself, next to a function that reads the bytes, so an
            // upload can be refused before anything is read.
            return ui::PickedFile{file->name, file->reportedSize.value_or(file->bytes.size()),
                                  [this](qint64 limit) -> std::optional<QByteArray> {
                                      file->reads.append(limit);
                                      // Gives up to one byte more than the limit, which is how a
                                      // reader tells a file that is too long from one that just
                                      // fits: with a limit of 10, a file of 12 bytes yields 11 and
                                      // a file of 10 yields 10.
                                      return file->bytes.left(limit + 1);
                                  }};
        };
        return fake;
    }()};

    void SetUp() override {
        StaffPageFixture::SetUp();
        // The page is the context the openers receive; the dialogs are then looked for on the
        // window.
        page = open(new QWidget);
        // Key presses and focus belong to the active window, so the tests wait for it here. A
        // failed assertion in SetUp also keeps the test's body from running.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Signs in and puts Leeds in the catalogue (and Ocean Hall, for the main administrator).
    void signInWithCatalogue(const QString& email = staffEmail) {
        // Signing in comes first because the writes after it are made in that session. Each write
        // is awaited, so the entries are stored before the test goes on.
        signInStaff(email);
        await(store->upsertUniversity(leeds()));
        if (email == adminEmail)
            await(store->upsertAccommodation(oceanHall()));
    }

    // Starts the editor's task without awaiting it, since the test has to act while the dialog is
    // open. The result is null when no dialog is open or when the open one is not a record editor,
    // so callers assert on it first.
    RecordEditorDialog* openEditor(const Opener& opener) {
        store->startDetached(opener(page), QStringLiteral("CatalogEditorDialogTest"),
                             QStringLiteral("Editor"));
        settle();
        return qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    }
    // Waits until no record editor is open. A dialog of another kind does not count as open here.
    bool closed() {
        return waitUntil([this] { return !qobject_cast<RecordEditorDialog*>(ui::openDialog(&window)); });
    }
    void save(RecordEditorDialog* dialog) { click(dialog->saveButton()); }

    // Finds the field by its label. The assertion ends this helper and not the calling test: a
    // wrong label marks the test as failed, and the test then runs on with the field unchanged.
    static void type(RecordEditorDialog* dialog, const QString& label, const QString& text) {
        AdminField* field = dialog->adminField(label);
        ASSERT_NE(field, nullptr) << label.toStdString();
        // A field is either a single line or several lines. The two have different types, so both
        // are cast to QWidget for the conditional to have one.
        record_editor_input::type(field->lineField() ? static_cast<QWidget*>(field->lineField())
                                                     : static_cast<QWidget*>(field->linesField()),
                                  text);
    }
    // A label that is not on the form gives a text of its own, so the comparison fails with a
    // readable value instead of using a null pointer.
    static QString text(RecordEditorDialog* dialog, const QString& label) {
        AdminField* field = dialog->adminField(label);
        return field ? field->text() : QStringLiteral("<no field>");
    }
    static void fill(RecordEditorDialog* dialog, const QList<std::pair<QString, QString>>& texts) {
        for (const auto& [label, value] : texts)
            type(dialog, label, value);
    }
    // Null for the course editor, whose form has no picture row.
    static CatalogImageField* image(RecordEditorDialog* dialog) {
        return dialog->findChild<CatalogImageField*>();
    }
    // False as well when the form has no picture row. Visibility is asked relative to the window,
    // so the label's hidden parents would count too.
    bool imageReady(RecordEditorDialog* dialog) const {
        return image(dialog) && image(dialog)->readyLabel()->isVisibleTo(&window);
    }
    void upload(RecordEditorDialog* dialog) { click(image(dialog)->uploadButton()); }

    // What the form shows, in order: "label: text", the switch, the picture row.
    QStringList shown(RecordEditorDialog* dialog) const {
        QStringList lines;
        // Goes through the fields in the form's own order, so comparing the result checks labels,
        // order and values in one step. A widget of none of these three kinds adds no line.
        for (QWidget* widget : dialog->fields()) {
            if (auto* field = qobject_cast<AdminField*>(widget))
                lines.append(
                    (field->lineField() ? field->lineField()->label() : field->linesField()->label()) +
                    QStringLiteral(": ") + field->text());
            else if (auto* tile = qobject_cast<ui::SwitchTile*>(widget))
                lines.append(tile->titleLabel()->text() + (tile->control()->isChecked()
                                                               ? QStringLiteral(": on")
                                                               : QStringLiteral(": off")));
            else if (auto* picture = qobject_cast<CatalogImageField*>(widget))
                lines.append(picture->uploadButton()->text() +
                             (imageReady(dialog) ? QStringLiteral(" / Image ready") : QString()));
        }
        return lines;
    }

    // Reads the university's own document from the backend, or nothing when there is none. Courses
    // are stored as separate documents beneath it, so tests look for those by their own path.
    std::optional<records::University> storedUniversity(const QString& id) {
        const cloud::DocumentSnapshot snapshot = stored(cloud::Path{"universities", id});
        if (!snapshot.exists)
            return std::nullopt;
        return records::University::fromMap(id, snapshot.data);
    }
    std::optional<records::AccommodationListing> storedListing(const QString& id) {
        const cloud::DocumentSnapshot snapshot = stored(cloud::Path{"accommodations", id});
        if (!snapshot.exists)
            return std::nullopt;
        return records::AccommodationListing::fromMap(id, snapshot.data);
    }
    // Searches the store's list in memory, the counterpart to storedListing, which asks the
    // backend.
    std::optional<records::AccommodationListing> loadedListing(const QString& id) const {
        for (const records::AccommodationListing& listing : store->accommodations())
            if (listing.id == id)
                return listing;
        return std::nullopt;
    }
    // Searches the courses of Leeds alone, by slug; an unknown university and an unknown course
    // both give nothing.
    std::optional<records::Course> loadedCourse(const QString& slug) const {
        const std::optional<records::University> university = store->universityById(leeds().id);
        if (university)
            for (const records::Course& c : university->courses)
                if (c.slug() == slug)
                    return c;
        return std::nullopt;
    }
    // The addresses the test backend gives to uploaded pictures are local file addresses. A file
    // that cannot be opened reads as empty, which fails the comparison with the expected bytes.
    static QByteArray fileAt(const QString& address) {
        QFile stored(QUrl(address).toLocalFile());
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }
};

// The required texts of a new entry, filled.
const QList<std::pair<QString, QString>> universityTexts = {
    {QStringLiteral("University name"), QStringLiteral("University of York")},
    {QStringLiteral("City"), QStringLiteral("York")},
    {QStringLiteral("Description"), QStringLiteral("A collegiate university.")},
};
// Level is not listed, because a new course already starts with "Undergraduate". The name makes
// the slug "ma-history", by which the saved course is found.
const QList<std::pair<QString, QString>> courseTexts = {
    {QStringLiteral("Course name"), QStringLiteral("MA History")},
    {QStringLiteral("Duration"), QStringLiteral("1 year")},
    {QStringLiteral("Fee"), QStringLiteral("GBP 24,000")},
    {QStringLiteral("Summary"), QStringLiteral("Sources and methods.")},
    {QStringLiteral("Academic requirements"), QStringLiteral("A 2:1 degree.")},
    {QStringLiteral("English requirements"), QStringLiteral("IELTS 7.0.")},
};
// The title makes the identifier "river-court". The university's identifier is typed by hand in
// this form, as any other text.
const QList<std::pair<QString, QString>> listingTexts = {
    {QStringLiteral("Title"), QStringLiteral("River Court")},
    {QStringLiteral("University ID"), QStringLiteral("university-of-leeds")},
    {QStringLiteral("City"), QStringLiteral("Leeds")},
    {QStringLiteral("Type"), QStringLiteral("Studio")},
    {QStringLiteral("Price"), QStringLiteral("GBP 210 per week")},
    {QStringLiteral("Summary"), QStringLiteral("Quiet studios by the river.")},
};

} // namespace

TEST_F(CatalogEditorDialogTest, ANewEntryOpensOnTheHouseDefaults) {
    // The main administrator is needed here because the table includes the listing editor.
    signInWithCatalogue(adminEmail);
    const struct {
        Opener open;
        const char* title;
        QStringList shown;
    } cases[] = {
        {newUniversity(),
         "Add University",
         {"University name: ", "City: ", "Country: UK", "Destination: England",
          "Country group: United Kingdom", "Description: ", "Accommodation summary: ", "Jobs summary: ",
          "Visa support summary: ", "Published: on", "Upload Image"}},
        {newCourse(),
         "Add Course",
         {"Course name: ", "Level: Undergraduate", "Duration: ", "Fee: ", "Intake: ", "Campus: ", "Summary: ",
          "Course source link: ", "Academic requirements: ", "English requirements: ",
          "Documents required (comma separated): ", "Tags (comma separated): "}},
        {newListing(),
         "Add Accommodation",
         {"Title: ", "University ID: ", "City: ", "Type: ", "Price: ", "Summary: ", "Walking distance: ",
          "Room type: ", "Booking support: ", "Features (comma separated): ", "Published: on",
          "Upload Image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), c.title);
        // The whole list is compared, so a field added, dropped, renamed or moved shows up here,
        // and so does a changed default such as "Country: UK".
        EXPECT_EQ(shown(dialog), c.shown);
        EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
        EXPECT_EQ(dialog->saveButton()->text(), "Save");
        // The first empty field has the keyboard.
        EXPECT_EQ(window.focusWidget(),
                  dialog->adminField(c.shown.first().section(u':', 0, 0))->lineField()->lineEdit());
        // Each dialog is closed before the next case, because openEditor returns whichever editor
        // is open on the window.
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

TEST_F(CatalogEditorDialogTest, AGivenEntryFillsEveryFieldAndItsListsJoinedByCommas) {
    signInWithCatalogue(adminEmail);
    records::University university = leeds();
    // The university has a picture and the listing below has none, so the table covers the picture
    // row both with and without "Image ready".
    university.imageUrl = QStringLiteral("https://images.example/leeds.jpg");
    records::AccommodationListing listing = oceanHall();
    listing.imageUrl.clear();
    const struct {
        Opener open;
        const char* title;
        QStringList shown;
    } cases[] = {
        {editUniversity(university),
         "Edit University",
         {"University name: University of Leeds", "City: Leeds", "Country: United Kingdom",
          "Destination: England", "Country group: United Kingdom",
          "Description: A Russell Group university in West Yorkshire.",
          "Accommodation summary: Halls close to campus.", "Jobs summary: Part-time work in the city.",
          "Visa support summary: International office help.", "Published: off",
          "Upload Image / Image ready"}},
        {editCourse(course(QStringLiteral("MSc Data Science"))),
         "Edit Course",
         {"Course name: MSc Data Science", "Level: Postgraduate", "Duration: 1 year", "Fee: GBP 27,250",
          "Intake: September", "Campus: Main campus", "Summary: Machine learning and data engineering.",
          "Course source link: https://www.leeds.ac.uk/courses/data-science",
          "Academic requirements: A 2:1 honours degree.", "English requirements: IELTS 6.5 overall.",
          "Documents required (comma separated): Passport, Transcripts", "Tags (comma separated): AI, Data"}},
        {editListing(listing),
         "Edit Accommodation",
         {"Title: Ocean Hall", "University ID: university-of-leeds", "City: Leeds", "Type: Hall",
          "Price: GBP 180 per week", "Summary: En-suite rooms near campus.", "Walking distance: 10 min",
          "Room type: En-suite", "Booking support: Velmora helps with the contract.",
          "Features (comma separated): Gym, Study rooms", "Published: off", "Upload Image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), c.title);
        // Lists are expected joined by a comma and a space: Passport and Transcripts read as
        // "Passport, Transcripts".
        EXPECT_EQ(shown(dialog), c.shown);
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

TEST_F(CatalogEditorDialogTest, AShortFieldIs290PxAndALongOneAsWideAsItsFormOnTheDesktop) {
    signInWithCatalogue(adminEmail);
    const struct {
        Opener open;
        const char* shortField;
        const char* longField;
        // The course form is 20 px narrower than the other two, so its long fields are 580 px wide
        // and not 600.
        int longWidth;
    } cases[] = {
        {newUniversity(), "City", "Description", 600},
        {newCourse(), "Fee", "Tags (comma separated)", 580},
        {newListing(), "Price", "Features (comma separated)", 600},
    };
    for (const auto& c : cases) {
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->title().toStdString());
        auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The dialog stays open while the window goes from wide to narrow and back. The third step
        // catches fields that shrink with the window but do not grow again.
        for (const auto& [width, height] :
             {std::pair{1280, 720}, std::pair{390, 844}, std::pair{1280, 720}}) {
            SCOPED_TRACE(width);
            resizeWindow(width, height);
            ui::settleLayouts();
            settle();
            EXPECT_EQ(dialog->adminField(c.shortField)->width(), AdminField::widthFor(290, width));
            EXPECT_EQ(dialog->adminField(c.longField)->width(), AdminField::widthFor(c.longWidth, width));
            // Leaves at least about 16 px between the card and the window's right edge.
            EXPECT_LE(dialog->geometry().right(), width - 16);
            // The right edge of each field is mapped into the scroll area's visible part, because
            // a field can have the expected width and still be cut off at the side.
            for (QWidget* field : dialog->fields())
                EXPECT_LE(field->mapTo(scroll->viewport(), QPoint(field->width(), 0)).x(),
                          scroll->viewport()->width())
                    << field->metaObject()->className();
        }
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

// Each required field left empty or blank in turn: the message, nothing saved, the texts still there.
TEST_F(CatalogEditorDialogTest,
       SaveSaysWhatIsMissingWhileARequiredFieldIsBlankAndSavesWithoutTheOptionalOnes) {
    signInWithCatalogue(adminEmail);
    // Kept for their sizes: after many refused saves the catalogue must have grown by exactly one
    // university and one listing.
    const QList<records::University> universities = store->universities();
    const QList<records::AccommodationListing> listings = store->accommodations();
    const struct {
        Opener open;
        QList<std::pair<QString, QString>> texts;
        QStringList alsoRequired; // filled with a default
        QString message;
        // A function rather than a value, since it is asked again after each refusal and once more
        // after the save that succeeds.
        std::function<bool()> saved;
    } cases[] = {
        {newUniversity(),
         universityTexts,
         {"Country", "Destination", "Country group"},
         incomplete,
         [this] { return store->universityById("university-of-york").has_value(); }},
        {newCourse(),
         courseTexts,
         {"Level"},
         incompleteCourse,
         [this] { return loadedCourse("ma-history").has_value(); }},
        {newListing(),
         listingTexts,
         {},
         incomplete,
         [this] { return loadedListing("river-court").has_value(); }},
    };
    for (const auto& c : cases) {
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->title().toStdString());
        fill(dialog, c.texts);
        // The defaulted fields and the typed ones are both required. For a university that makes 3
        // + 3 = 6 labels, each tried empty and as three blanks, so 12 refusals before the one save
        // that goes through.
        QStringList required = c.alsoRequired;
        for (const auto& [label, value] : c.texts)
            required.append(label);
        for (const QString& label : required) {
            // Read from the form, so that a default such as "UK" can be put back without being
            // repeated in the table.
            const QString kept = text(dialog, label);
            for (const QString& blank : {QString(), QStringLiteral("   ")}) {
                SCOPED_TRACE(label.toStdString() + " as '" + blank.toStdString() + "'");
                type(dialog, label, blank);
                const qsizetype before = messages().size();
                save(dialog);
                settle();
                ASSERT_EQ(messages().size(), before + 1);
                EXPECT_EQ(messages().last(), c.message);
                EXPECT_EQ(ui::openDialog(&window), dialog);
                // The form keeps the blanks as they were typed; a refusal must not trim or reset
                // the field.
                EXPECT_EQ(text(dialog, label), blank);
                // The first text stands for all the others. When it is itself the field being
                // blanked, the blank is what it has to show.
                EXPECT_EQ(text(dialog, c.texts.first().first),
                          label == c.texts.first().first ? blank : c.texts.first().second);
                EXPECT_FALSE(c.saved());
            }
            // Put back before the next label, so that one field at a time is the cause of the
            // refusal.
            type(dialog, label, kept);
        }
        // Every optional field still empty.
        save(dialog);
        ASSERT_TRUE(closed());
        EXPECT_TRUE(waitUntil(c.saved));
    }
    // The course went into Leeds, so the number of universities grows by the new one alone.
    EXPECT_EQ(store->universities().size(), universities.size() + 1);
    EXPECT_EQ(store->accommodations().size(), listings.size() + 1);
    const std::optional<records::AccommodationListing> river = storedListing("river-court");
    ASSERT_TRUE(river);
    EXPECT_TRUE(river->walkingDistance.isEmpty());
    EXPECT_TRUE(river->features.isEmpty());
}

TEST_F(CatalogEditorDialogTest, ANewEntryIsNamedByTheSlugOfItsTrimmedNameAndKeepsTheTextsTrimmed) {
    signInWithCatalogue(adminEmail);
    // The slug is taken from the trimmed, lower-cased name, and each run of other characters
    // becomes one dash. "St. Mary's, Twickenham" gives "st-mary-s-twickenham", where the dot and
    // the blank share a dash. A closing bracket leaves a dash at the end: "  Royal Holloway
    // (London)  " gives "royal-holloway-london-".
    const struct {
        bool listing;
        const char* name;
        const char* id;
    } cases[] = {
        {false, "University of Leeds Online", "university-of-leeds-online"},
        {false, "King's College London", "king-s-college-london"},
        {false, "  Royal Holloway (London)  ", "royal-holloway-london-"},
        {false, "St. Mary's, Twickenham", "st-mary-s-twickenham"},
        {true, "Ocean View (Block B)", "ocean-view-block-b-"},
        {true, "  The Quad  ", "the-quad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordEditorDialog* dialog = openEditor(c.listing ? newListing() : newUniversity());
        ASSERT_NE(dialog, nullptr);
        // Fills the whole form first and then replaces the name and the city, so the other
        // required fields hold valid texts.
        fill(dialog, c.listing ? listingTexts : universityTexts);
        type(dialog, c.listing ? QStringLiteral("Title") : QStringLiteral("University name"),
             QString::fromUtf8(c.name));
        type(dialog, QStringLiteral("City"), QStringLiteral("  Leeds "));
        save(dialog);
        ASSERT_TRUE(closed());
        const QString id = QString::fromUtf8(c.id);
        const QString name = QString::fromUtf8(c.name).trimmed();
        if (c.listing) {
            ASSERT_TRUE(waitUntil([&] { return storedListing(id).has_value(); }));
            EXPECT_EQ(storedListing(id)->title, name);
            EXPECT_EQ(storedListing(id)->city, "Leeds");
            EXPECT_TRUE(storedListing(id)->isPublished);
        } else {
            ASSERT_TRUE(waitUntil([&] { return storedUniversity(id).has_value(); }));
            const records::University saved = *storedUniversity(id);
            EXPECT_EQ(saved.name, name);
            EXPECT_EQ(saved.city, "Leeds");
            // The two country texts were not typed; they are the form's defaults, saved as they
            // stood.
            EXPECT_EQ(saved.country, "UK");
            EXPECT_EQ(saved.countryGroup, "United Kingdom");
            EXPECT_TRUE(saved.isPublished);
            EXPECT_TRUE(saved.imageUrl.isEmpty());
            EXPECT_TRUE(saved.courses.empty());
        }
    }
}

TEST_F(CatalogEditorDialogTest,
       DocumentsSplitAtBarsCommasAndSemicolonsWhileTagsAndFeaturesSplitAtCommasOnly) {
    signInWithCatalogue(adminEmail);
    RecordEditorDialog* dialog = openEditor(newCourse());
    ASSERT_NE(dialog, nullptr);
    fill(dialog, courseTexts);
    // One text with both separators that the label does not mention: the semicolon and the bar
    // each start a new document, giving three.
    type(dialog, QStringLiteral("Documents required (comma separated)"),
         QStringLiteral("Passport; CV|Transcripts"));
    // Here the semicolon belongs to the text. Splitting at commas gives "AI; Data", a blank,
    // "History" and an empty end; the parts without text are dropped and two tags remain.
    type(dialog, QStringLiteral("Tags (comma separated)"), QStringLiteral("AI; Data, , History ,"));
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return loadedCourse("ma-history").has_value(); }));
    const records::Course saved = *loadedCourse("ma-history");
    EXPECT_EQ(saved.documentsRequired, QStringList({"Passport", "CV", "Transcripts"}));
    EXPECT_EQ(saved.tags, QStringList({"AI; Data", "History"}));
    // The course has a document of its own below its university. Reading it back must give the
    // same record as the one in memory.
    const cloud::DocumentSnapshot document =
        stored(cloud::Path{"universities", leeds().id, "courses", "ma-history"});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(records::Course::fromMap(document.data), saved);

    // Opened again, each list reads as its parts joined by ", ".
    dialog = openEditor(editCourse(saved));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, "Documents required (comma separated)"), "Passport, CV, Transcripts");
    EXPECT_EQ(text(dialog, "Tags (comma separated)"), "AI; Data, History");
    dialog->finish();
    ASSERT_TRUE(closed());

    dialog = openEditor(editListing(oceanHall()));
    ASSERT_NE(dialog, nullptr);
    // The same rule for features: " Gym;Pool , ,Laundry," leaves "Gym;Pool" and "Laundry", both
    // trimmed.
    type(dialog, QStringLiteral("Features (comma separated)"), QStringLiteral(" Gym;Pool , ,Laundry,"));
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return storedListing("ocean-hall")->features.size() == 2; }));
    EXPECT_EQ(storedListing("ocean-hall")->features, QStringList({"Gym;Pool", "Laundry"}));
}

TEST_F(CatalogEditorDialogTest, AnEditedListingKeepsTheDetailsTheFormDoesNotShow) {
    signInWithCatalogue(adminEmail);
    RecordEditorDialog* dialog = openEditor(editListing(oceanHall()));
    ASSERT_NE(dialog, nullptr);
    type(dialog, QStringLiteral("Title"), QStringLiteral("Ocean Hall North"));
    type(dialog, QStringLiteral("Price"), QStringLiteral("GBP 190 per week"));
    // The listing was given unpublished, so one click turns the switch on.
    click(dialog->switchTile(QStringLiteral("Published"))->control());
    save(dialog);
    ASSERT_TRUE(closed());
    // The expected record is a fresh Ocean Hall with the three edits applied. Comparing whole
    // records means that a detail the form does not show, such as the deposit or the bills
    // included, fails the test if the save loses it.
    records::AccommodationListing expected = oceanHall();
    expected.title = QStringLiteral("Ocean Hall North");
    expected.price = QStringLiteral("GBP 190 per week");
    expected.isPublished = true;
    // Its identifier stays, though the title now gives another slug.
    ASSERT_TRUE(waitUntil([&] { return storedListing("ocean-hall") == expected; }));
    EXPECT_EQ(loadedListing("ocean-hall"), expected);
    EXPECT_FALSE(storedListing("ocean-hall-north"));
}

TEST_F(CatalogEditorDialogTest, AnEditedUniversityKeepsItsIdentifierAndItsCourses) {
    // The ordinary staff session is enough here, as no listing is involved.
    signInWithCatalogue();
    RecordEditorDialog* dialog = openEditor(editUniversity(leeds()));
    ASSERT_NE(dialog, nullptr);
    type(dialog, QStringLiteral("University name"), QStringLiteral("The University of Leeds"));
    // An optional text can be emptied, and the empty value has to replace the stored one.
    type(dialog, QStringLiteral("Jobs summary"), QString());
    click(dialog->switchTile(QStringLiteral("Published"))->control());
    save(dialog);
    ASSERT_TRUE(closed());
    const QString id = leeds().id;
    ASSERT_TRUE(waitUntil([&] { return storedUniversity(id)->name == "The University of Leeds"; }));
    const records::University saved = *storedUniversity(id);
    EXPECT_TRUE(saved.jobs.isEmpty());
    EXPECT_TRUE(saved.isPublished);
    EXPECT_EQ(saved.description, leeds().description);
    // The store's copy is waited for separately, since the checks below read the courses from it.
    ASSERT_TRUE(waitUntil([&] { return store->universityById(id)->name == "The University of Leeds"; }));
    // The editor does not show the courses, so each is checked twice: its document still exists,
    // and the loaded course equals the original in every field.
    for (const records::Course& c : leeds().courses) {
        EXPECT_TRUE(stored(cloud::Path{"universities", id, "courses", c.slug()}).exists)
            << c.slug().toStdString();
        EXPECT_EQ(loadedCourse(c.slug()), c);
    }
    EXPECT_EQ(store->universityById(id)->courses.size(), leeds().courses.size());
    // Nothing may be stored under the slug of the new name, "the-university-of-leeds".
    EXPECT_FALSE(storedUniversity("the-university-of-leeds"));
}

// A new entry never replaces one that holds its identifier: the store's sentence, the dialog open on the
// texts, the entry as it was; another name then saves.
TEST_F(CatalogEditorDialogTest, ANewEntryWhoseIdentifierIsTakenIsRefusedWithTheStoresSentence) {
    signInWithCatalogue(adminEmail);
    // The taken names clash by slug and not by spelling: " ocean HALL " gives "ocean-hall" and
    // "LAW" gives "law". Each free name extends the taken one, which shows that a common beginning
    // is not a clash.
    const struct {
        Opener open;
        QList<std::pair<QString, QString>> texts;
        QString nameLabel;
        QString takenName;
        QString sentence;
        QString freeName;
        // A function because it is called twice, after the refusal and after the free name was
        // saved; both times it has to look at the entry as it then is.
        std::function<bool()> unchanged;
        std::function<bool()> freeSaved;
    } cases[] = {
        {newUniversity(), universityTexts, QStringLiteral("University name"),
         QStringLiteral("University of Leeds"),
         QStringLiteral("A university with the identifier \"university-of-leeds\" already exists. Edit that "
                        "university or choose a different name."),
         QStringLiteral("University of Leeds Beckett"),
         [this] {
             // Course order aside: the reload brings the courses in its own order.
             records::University loaded = *store->universityById(leeds().id);
             loaded.courses = leeds().courses;
             // The city is checked in the stored document too, since the form is filled with
             // "Elsewhere" before saving and an overwrite would show there.
             return loaded == leeds() && storedUniversity(leeds().id)->city == "Leeds" &&
                    store->universityById(leeds().id)->courses.size() == leeds().courses.size();
         },
         [this] { return storedUniversity("university-of-leeds-beckett").has_value(); }},
        {newListing(), listingTexts, QStringLiteral("Title"), QStringLiteral(" ocean HALL "),
         QStringLiteral(
             "An accommodation listing with the identifier \"ocean-hall\" already exists. Edit that "
             "listing or choose a different title."),
         QStringLiteral("Ocean Hall Annex"),
         [this] {
             return loadedListing("ocean-hall") == oceanHall() && storedListing("ocean-hall") == oceanHall();
         },
         [this] { return storedListing("ocean-hall-annex").has_value(); }},
        {newCourse(), courseTexts, QStringLiteral("Course name"), QStringLiteral("LAW"),
         QStringLiteral(
             "University of Leeds already has a course named like \"LAW\". Edit that course or choose a "
             "different name."),
         QStringLiteral("Law with Spanish"), [this] { return loadedCourse("law") == course("Law"); },
         [this] { return loadedCourse("law-with-spanish").has_value(); }},
    };
    for (const auto& c : cases) {
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->title().toStdString());
        fill(dialog, c.texts);
        type(dialog, c.nameLabel, c.takenName);
        // The course form has no City field. In the other two the changed city would give away an
        // entry that was replaced.
        if (dialog->adminField(QStringLiteral("City")))
            type(dialog, QStringLiteral("City"), QStringLiteral("Elsewhere"));
        const qsizetype before = messages().size();
        save(dialog);
        // The sentence comes from the store's answer and not from the form's own check, so it has
        // to be waited for.
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before; }));
        EXPECT_EQ(messages().last(), c.sentence);
        settle();
        EXPECT_EQ(ui::openDialog(&window), dialog);
        // The name stays as typed, including the blanks around " ocean HALL ".
        EXPECT_EQ(text(dialog, c.nameLabel), c.takenName);
        EXPECT_TRUE(c.unchanged());

        type(dialog, c.nameLabel, c.freeName);
        save(dialog);
        ASSERT_TRUE(closed());
        EXPECT_TRUE(waitUntil(c.freeSaved));
        EXPECT_TRUE(c.unchanged());
    }
}

// Names without a letter or digit all slug to "-": the first takes it, the next is refused.
TEST_F(CatalogEditorDialogTest, TwoNamesThatSlugToADashAreTwoEntriesOnlyOnce) {
    signInWithCatalogue(adminEmail);
    // Universities and listings are separate catalogues, so each can hold one entry named "-".
    for (const bool listing : {false, true}) {
        SCOPED_TRACE(listing ? "listing" : "university");
        const QString nameLabel = listing ? QStringLiteral("Title") : QStringLiteral("University name");
        const auto held = [&] {
            return listing ? storedListing("-").has_value() : storedUniversity("-").has_value();
        };
        RecordEditorDialog* dialog = openEditor(listing ? newListing() : newUniversity());
        ASSERT_NE(dialog, nullptr);
        fill(dialog, listing ? listingTexts : universityTexts);
        type(dialog, nameLabel, QStringLiteral("!!!"));
        save(dialog);
        ASSERT_TRUE(closed());
        ASSERT_TRUE(waitUntil(held));

        dialog = openEditor(listing ? newListing() : newUniversity());
        ASSERT_NE(dialog, nullptr);
        fill(dialog, listing ? listingTexts : universityTexts);
        type(dialog, nameLabel, QStringLiteral("???"));
        const qsizetype before = messages().size();
        save(dialog);
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before; }));
        EXPECT_TRUE(messages().last().contains("the identifier \"-\" already exists"))
            << messages().last().toStdString();
        EXPECT_EQ(ui::openDialog(&window), dialog);
        EXPECT_EQ(listing ? storedListing("-")->title : storedUniversity("-")->name, "!!!");
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

TEST_F(CatalogEditorDialogTest, ACourseSavedUnderAChangedNameIsAddedBesideTheOneItWasOpenedOn) {
    signInWithCatalogue();
    // Equal to the first course of the seeded Leeds, so the editor opens on a course that exists.
    const records::Course original = course(QStringLiteral("MSc Data Science"));
    RecordEditorDialog* dialog = openEditor(editCourse(original));
    ASSERT_NE(dialog, nullptr);
    // The changed name has another slug, "msc-data-science-online-", and a course is kept by its
    // slug. The save therefore adds a course and leaves the one that was opened alone.
    type(dialog, QStringLiteral("Course name"), QStringLiteral("MSc Data Science (Online)"));
    type(dialog, QStringLiteral("Fee"), QStringLiteral("GBP 15,000"));
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return loadedCourse("msc-data-science-online-").has_value(); }));
    EXPECT_EQ(loadedCourse("msc-data-science-online-")->fee, "GBP 15,000");
    EXPECT_EQ(loadedCourse("msc-data-science"), original);
    // The two seeded courses and the added one.
    EXPECT_EQ(store->universityById(leeds().id)->courses.size(), 3u);
    EXPECT_TRUE(stored(cloud::Path{"universities", leeds().id, "courses", "msc-data-science"}).exists);

    // The same name, in another case: the same course, changed in place.
    dialog = openEditor(editCourse(original));
    ASSERT_NE(dialog, nullptr);
    // Capitals make no difference to the slug, which is "msc-data-science" again, so this save
    // changes the course that holds it and the count stays at three.
    type(dialog, QStringLiteral("Course name"), QStringLiteral("MSC DATA SCIENCE"));
    type(dialog, QStringLiteral("Fee"), QStringLiteral("GBP 28,000"));
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return loadedCourse("msc-data-science")->fee == "GBP 28,000"; }));
    EXPECT_EQ(loadedCourse("msc-data-science")->name, "MSC DATA SCIENCE");
    EXPECT_EQ(store->universityById(leeds().id)->courses.size(), 3u);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(CatalogEditorDialogTest, AnUploadedPictureIsReadyAtOnceAndTheEntrysOnlyOnceSaved) {
    signInWithCatalogue(adminEmail);
    // Two universities whose pictures are both logo.png.
    records::University york = leeds();
    york.id = QStringLiteral("york");
    york.name = QStringLiteral("University of York");
    york.courses.clear();
    // A picture is uploaded before the entry is saved, because the entry stores nothing but the
    // address that the upload returns.
    york.imageUrl = await(store->uploadAdminImage("york picture", "logo.png", "universities"));
    await(store->upsertUniversity(york));
    records::University withPicture = leeds();
    withPicture.imageUrl = await(store->uploadAdminImage("old leeds picture", "logo.png", "universities"));
    await(store->upsertUniversity(withPicture));

    // Cancel after an upload: the entry keeps its picture.
    file = FakeFile{QStringLiteral("logo.png"), QByteArray("new leeds picture"), std::nullopt, {}};
    RecordEditorDialog* dialog = openEditor(editUniversity(withPicture));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(imageReady(dialog));
    upload(dialog);
    // The address changing is the sign that the upload has finished; "Image ready" was already
    // showing for the old picture and would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return image(dialog)->imageUrl() != withPicture.imageUrl; }));
    const QString cancelled = image(dialog)->imageUrl();
    EXPECT_EQ(fileAt(cancelled), "new leeds picture");
    // Exactly one read, with the largest allowed size as its limit.
    EXPECT_EQ(file->reads, QList<qint64>{ui::NetworkImage::maximumBytes});
    record_editor_input::dismiss(dialog, QStringLiteral("Cancel"));
    ASSERT_TRUE(closed());
    // The uploaded file exists, yet neither the store nor the stored document points to it,
    // because the address is written on Save alone.
    EXPECT_EQ(store->universityById(withPicture.id)->imageUrl, withPicture.imageUrl);
    EXPECT_EQ(storedUniversity(withPicture.id)->imageUrl, withPicture.imageUrl);

    // Saved after an upload: the new address; the other university's logo.png stays its own.
    dialog = openEditor(editUniversity(withPicture));
    ASSERT_NE(dialog, nullptr);
    upload(dialog);
    ASSERT_TRUE(waitUntil([&] { return image(dialog)->imageUrl() != withPicture.imageUrl; }));
    const QString uploaded = image(dialog)->imageUrl();
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return storedUniversity(withPicture.id)->imageUrl == uploaded; }));
    // The folder comes from the kind of entry, so university pictures and listing pictures are
    // kept apart below the storage root.
    EXPECT_TRUE(QUrl(uploaded).toLocalFile().startsWith(
        QDir(backend->storage().root()).filePath("catalog/universities/")));
    EXPECT_EQ(fileAt(uploaded), "new leeds picture");
    EXPECT_EQ(storedUniversity("york")->imageUrl, york.imageUrl);
    // Three uploads were named logo.png in the same folder. Reading the earlier ones back shows
    // that an equal name does not replace another picture's bytes, not even those of the picture
    // just exchanged.
    EXPECT_EQ(fileAt(york.imageUrl), "york picture");
    EXPECT_EQ(fileAt(withPicture.imageUrl), "old leeds picture");

    // A new listing: no picture until one is uploaded, then "Image ready", in the listings' folder.
    dialog = openEditor(newListing());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(imageReady(dialog));
    file = FakeFile{QStringLiteral("room.jpg"), QByteArray("room"), std::nullopt, {}};
    upload(dialog);
    // This entry had no picture before, so here the label appearing is itself the sign of a
    // finished upload.
    ASSERT_TRUE(waitUntil([&] { return imageReady(dialog); }));
    EXPECT_EQ(image(dialog)->readyLabel()->text(), "Image ready");
    EXPECT_TRUE(QUrl(image(dialog)->imageUrl())
                    .toLocalFile()
                    .startsWith(QDir(backend->storage().root()).filePath("catalog/accommodations/")));
    fill(dialog, listingTexts);
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return storedListing("river-court").has_value(); }));
    EXPECT_EQ(fileAt(storedListing("river-court")->imageUrl), "room");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(CatalogEditorDialogTest, AFailedUploadSaysTheStoresSentenceAndKeepsTheAddressThereWas) {
    signInWithCatalogue(adminEmail);
    records::AccommodationListing listing = oceanHall();
    listing.imageUrl = QStringLiteral("https://images.example/ocean.jpg");
    const struct {
        Opener open;
        QString before;
    } cases[] = {{newUniversity(), QString()}, {editListing(listing), listing.imageUrl}};
    for (const auto& c : cases) {
        // Two names that are not plain file names: one steps out of the folder, the other is the
        // parent folder itself. Both must end in the general sentence and not in a stored file.
        for (const QString& name : {QStringLiteral("../escape.png"), QStringLiteral("..")}) {
            RecordEditorDialog* dialog = openEditor(c.open);
            ASSERT_NE(dialog, nullptr);
            SCOPED_TRACE(dialog->title().toStdString() + " " + name.toStdString());
            file = FakeFile{name, QByteArray("picture"), std::nullopt, {}};
            const qsizetype before = messages().size();
            upload(dialog);
            ASSERT_TRUE(waitUntil([&] { return messages().size() > before; }));
            EXPECT_EQ(messages().last(), uploadFailed);
            // With nothing before, the address stays empty and the label stays hidden; with a
            // picture before, its address and "Image ready" both remain.
            EXPECT_EQ(image(dialog)->imageUrl(), c.before);
            EXPECT_EQ(imageReady(dialog), !c.before.isEmpty());
            EXPECT_EQ(ui::openDialog(&window), dialog);
            dialog->finish();
            ASSERT_TRUE(closed());
        }
    }
    // The message shown is general, so the cause is looked for in the recorded errors, under the
    // source "uploadAdminImage".
    EXPECT_TRUE(
        std::any_of(store->appErrors().cbegin(), store->appErrors().cend(),
                    [](const records::AppErrorRecord& error) { return error.source == "uploadAdminImage"; }));
}

// Judged by the size the picker reports before a byte is read, and by what is read.
TEST_F(CatalogEditorDialogTest, APictureOverTheLimitIsRefusedUnread) {
    signInWithCatalogue(adminEmail);
    // The same limit that the field passes to the picker's read, so the test follows it if it
    // changes.
    constexpr qint64 limit = ui::NetworkImage::maximumBytes;
    RecordEditorDialog* dialog = openEditor(newUniversity());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(CatalogImageField::tooLargeSentence(),
              "This image is too large to upload. Choose one of at most 32 MB.");

    // The picker claims one byte too many while the content is short. The refusal must go by the
    // reported size, with no read recorded.
    file = FakeFile{QStringLiteral("huge.png"), QByteArray("small in truth"), limit + 1, {}};
    upload(dialog);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().last(), CatalogImageField::tooLargeSentence());
    EXPECT_TRUE(file->reads.isEmpty());

    // Grown past the limit since it was chosen.
    file = FakeFile{QStringLiteral("grown.png"), QByteArray(limit + 1, 'x'), limit, {}};
    // The reported size is just allowed, so the file is read. The read yields limit + 1 bytes, and
    // that extra byte shows that the file is too long.
    upload(dialog);
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages().last(), CatalogImageField::tooLargeSentence());
    EXPECT_EQ(file->reads, QList<qint64>{limit});

    // At the limit: uploaded.
    file = FakeFile{QStringLiteral("edge.png"), QByteArray(limit, 'x'), std::nullopt, {}};
    upload(dialog);
    EXPECT_TRUE(waitUntil([&] { return imageReady(dialog); }));
    // Still the two refusals from above; a picture of exactly the limit adds no message.
    EXPECT_EQ(messages().size(), 2);
    EXPECT_TRUE(image(dialog)->imageUrl().endsWith("/edge.png"));
}

TEST_F(CatalogEditorDialogTest, MarkupInATextIsShownAndStoredAsTyped) {
    signInWithCatalogue();
    // Tags, an ampersand and an entity, so text that was escaped, unescaped or stripped on its way
    // would come back different.
    const QString name = QStringLiteral("<b>Bold</b> & <i>Co</i> University");
    const QString description = QStringLiteral("<script>alert(1)</script> &amp; <br>more");
    RecordEditorDialog* dialog = openEditor(newUniversity());
    ASSERT_NE(dialog, nullptr);
    fill(dialog, universityTexts);
    type(dialog, QStringLiteral("University name"), name);
    type(dialog, QStringLiteral("Description"), description);
    save(dialog);
    ASSERT_TRUE(closed());
    // Each run of marks and blanks in the name becomes one dash: "<b>Bold" gives "-b-bold", and ">
    // & <" between the tags is a single dash.
    const QString id = QStringLiteral("-b-bold-b-i-co-i-university");
    ASSERT_TRUE(waitUntil([&] { return storedUniversity(id).has_value(); }));
    EXPECT_EQ(storedUniversity(id)->name, name);
    EXPECT_EQ(storedUniversity(id)->description, description);

    dialog = openEditor(editUniversity(*store->universityById(id)));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->adminField("University name")->lineField()->lineEdit()->text(), name);
    EXPECT_EQ(text(dialog, "Description"), description);
    // QLabel guesses by default whether a text is rich, so a name with tags would be drawn as
    // markup. Every label in the dialog has to be set to plain text.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    dialog->finish();
    ASSERT_TRUE(closed());

    // The store's sentence names the course as typed.
    dialog = openEditor(newCourse());
    ASSERT_NE(dialog, nullptr);
    fill(dialog, courseTexts);
    // The slug is "-b-law-b-" and not "law", so this name does not clash with the seeded Law
    // course and the save goes through without a message.
    type(dialog, QStringLiteral("Course name"), QStringLiteral("<b>law</b>"));
    const qsizetype before = messages().size();
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return loadedCourse("-b-law-b-").has_value(); }));
    EXPECT_EQ(loadedCourse("-b-law-b-")->name, "<b>law</b>");
    EXPECT_EQ(messages().size(), before);
}

// Jobs that reach the backend's worker after the gate wait until it opens.
class WorkerGate {
public:
    // Posts a job that waits for the promise, which holds up the jobs queued after it. The future
    // is shared so that the lambda can be copied, which a plain std::future inside it would not
    // allow.
    explicit WorkerGate(cloud::Worker& worker) {
        worker.post([opened = open_.get_future().share()](cloud::SqliteConnection&) { opened.wait(); });
    }
    // Opens the gate when a test leaves early as well; after a failed assertion the worker would
    // otherwise wait for good.
    ~WorkerGate() { release(); }
    // May be called more than once. Setting a promise's value a second time throws, and the
    // destructor calls this again after a test has opened the gate itself, so the flag lets only
    // the first call through.
    void release() {
        if (!released_)
            open_.set_value();
        released_ = true;
    }

private:
    std::promise<void> open_;
    bool released_ = false;
};

// Save stays enabled while the store answers. A second press while the first one's new entry is held
// in the store's catalogue but not yet written waits for it, then saves the entry as it is now: one
// entry, no message that its identifier is taken.
TEST_F(CatalogEditorDialogTest, ASecondPressWhileTheFirstRunsSavesTheSameEntryAsTheFormHasItThen) {
    signInWithCatalogue();
    RecordEditorDialog* dialog = openEditor(newUniversity());
    ASSERT_NE(dialog, nullptr);
    fill(dialog, universityTexts);
    const qsizetype before = store->universities().size();
    // Pressed before the gate is posted, so the work that this press queues at once gets through
    // and what it queues later is held up.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The first press's write, after its check, waits at the gate.
    WorkerGate gate(backend->worker());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(image(dialog)->uploadButton()->isEnabled());
    // The store already lists the entry while its write is held, which is the moment the second
    // press has to meet.
    ASSERT_TRUE(waitUntil([&] { return store->universityById("university-of-york").has_value(); }));
    EXPECT_TRUE(dialog->adminField("City")->lineField()->lineEdit()->isEnabled());
    // Changed between the presses, so the two saves carry different cities: York first, Heslington
    // second.
    type(dialog, QStringLiteral("City"), QStringLiteral("Heslington"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settle();
    // With the gate shut neither save can finish, so the dialog must still be open.
    EXPECT_EQ(ui::openDialog(&window), dialog);

    gate.release();
    ASSERT_TRUE(closed());
    // Waiting for the document to exist would not be enough, because the first save creates it
    // with York; the second save's city has to arrive.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<records::University> saved = storedUniversity("university-of-york");
        return saved && saved->city == "Heslington";
    }));
    ASSERT_TRUE(waitUntil([&] { return store->universityById("university-of-york")->city == "Heslington"; }));
    // Two presses, one entry, and in the check below no message about a taken identifier.
    EXPECT_EQ(store->universities().size(), before + 1);
    EXPECT_TRUE(messages().isEmpty());
}

// The store's catalogue takes the entry before the backend refuses its write: another press saves that
// entry rather than being refused as taken by itself.
TEST_F(CatalogEditorDialogTest, AFailingSaveLeavesTheDialogOpenAndAnotherTrySavesTheSameEntry) {
    signInWithCatalogue();
    RecordEditorDialog* dialog = openEditor(newUniversity());
    ASSERT_NE(dialog, nullptr);
    fill(dialog, universityTexts);
    const qsizetype errors = store->appErrors().size();
    // Set after signing in and seeding, so that it meets the editor's write and not one of those
    // that fill the catalogue.
    owner().failNthWrite(1);
    save(dialog);
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);
    EXPECT_TRUE(messages().isEmpty());
    // The error is recorded under the editor's own name, and no message is shown for it.
    EXPECT_EQ(store->appErrors().last().source, "UniversityEditorDialog");
    // The two places differ here: the store holds the entry, while the backend has no document for
    // it.
    EXPECT_TRUE(store->universityById("university-of-york"));
    EXPECT_FALSE(storedUniversity("university-of-york"));

    // A changed city shows that the second try sends the form's present texts and does not repeat
    // the failed write.
    type(dialog, QStringLiteral("City"), QStringLiteral("Heslington"));
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return storedUniversity("university-of-york").has_value(); }));
    EXPECT_EQ(storedUniversity("university-of-york")->city, "Heslington");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(CatalogEditorDialogTest, EscapeAClickOutsideAndCancelWriteNothing) {
    signInWithCatalogue(adminEmail);
    const QList<records::University> universities = store->universities();
    const QList<records::AccommodationListing> listings = store->accommodations();
    const struct {
        Opener open;
        QString label;
    } cases[] = {
        {newUniversity(), QStringLiteral("University name")},
        {editUniversity(leeds()), QStringLiteral("City")},
        {newCourse(), QStringLiteral("Course name")},
        {editCourse(course("Law")), QStringLiteral("Fee")},
        {newListing(), QStringLiteral("Title")},
        {editListing(oceanHall()), QStringLiteral("Price")},
    };
    for (const auto& c : cases) {
        // Each way of leaving gets a newly opened dialog, so six editors are opened once per way.
        for (const char* way : record_editor_input::dismissals) {
            RecordEditorDialog* dialog = openEditor(c.open);
            ASSERT_NE(dialog, nullptr);
            SCOPED_TRACE(dialog->title().toStdString() + " " + way);
            type(dialog, c.label, QStringLiteral("Changed"));
            // The course editors have no such switch. Where there is one it is changed too, so the
            // dismissal has a text and a switch to discard.
            if (auto* published = dialog->switchTile(QStringLiteral("Published")))
                click(published->control());
            record_editor_input::dismiss(dialog, QString::fromUtf8(way));
            ASSERT_TRUE(closed());
        }
    }
    // Gives a write that was started by mistake time to arrive before the comparison.
    settle();
    // Whole lists are compared, so an added, removed or altered entry would show; the two checks
    // further down ask the backend's documents as well.
    EXPECT_EQ(store->universities(), universities);
    EXPECT_EQ(store->accommodations(), listings);
    EXPECT_EQ(storedUniversity(leeds().id)->city, "Leeds");
    EXPECT_EQ(storedListing("ocean-hall"), oceanHall());
    EXPECT_TRUE(messages().isEmpty());
}
