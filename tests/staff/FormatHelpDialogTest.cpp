/*
 * The three import help dialogs are opened over a page, read, resized and closed, and the CSV and
 * JSON course examples they show are run through the real import readers. A table of expected
 * texts drives both window tests, while the reader test stands alone without a fixture. Each
 * dialog runs as a detached coroutine that sets a shared flag when it ends, so a dialog has to be
 * closed before the next one is opened, or the lookup of the open dialog could return the earlier
 * one.
 */
#include "WindowFixture.h"

#include "staff/CoursePackHelpDialog.h"
#include "staff/CsvImportHelpDialog.h"
#include "staff/JsonImportHelpDialog.h"
#include "store/CatalogImport.h"
#include "store/Formatting.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// One dialog with what it is expected to show. The function pointers reach the dialog's static
// functions, so one loop can serve three classes that share the FormatHelpDialog base.
struct Help {
    const char* name;
    QCoro::Task<void> (*open)(QWidget* context);
    QString (*intro)();
    QString (*example)();
    QString title;
    int preferredWidth;
    // Written out in full rather than taken from intro() and example(), so that a change of
    // wording in a dialog fails the test instead of being compared with itself.
    QString shownIntro;
    QString shownExample;
};

// Built on first call and then shared, so the references taken in the loops stay valid for the
// whole run. The examples are compared character by character: the raw strings start right after
// the opening parenthesis and end without a line break, and their indentation counts too.
const QList<Help>& helps() {
    static const QList<Help> all{
        {"csv", &CsvImportHelpDialog::open, &CsvImportHelpDialog::introText,
         &CsvImportHelpDialog::exampleText, "Course CSV format", 640,
         "Use one row per course.\n\nRequired columns:\ncourse_name, level, duration, fee, summary\n\n"
         "Optional columns:\nintake, campus, academic_requirements, english_requirements, "
         "documents_required, "
         "tags\n\nExample:",
         "course_name,level,duration,fee,summary,intake,campus,academic_requirements,english_requirements,"
         "documents_required,tags\n"
         R"("MSc Data Science",Postgraduate,"1 year","GBP 24,000","Advanced analytics and machine learning.",)"
         R"("September","Main Campus","2:1 degree in computing, maths, or related subject",)"
         R"("IELTS 6.5 overall with no band below 6.0","Passport|Transcripts|Personal Statement",)"
         R"("Data, AI, Analytics")"},
        {"json", &JsonImportHelpDialog::open, &JsonImportHelpDialog::introText,
         &JsonImportHelpDialog::exampleText, "Course JSON format", 640,
         "Use a JSON array of course objects, or an object with a courses array.\n\nRequired fields:\n"
         "course_name, level, duration, fee, summary\n\nOptional fields:\nintake, campus, "
         "academic_requirements, english_requirements, documents_required, tags\n\nExample:",
         R"([
  {
    "course_name": "MSc Data Science",
    "level": "Postgraduate",
    "duration": "1 year",
    "fee": "GBP 24,000",
    "summary": "Advanced analytics and machine learning.",
    "intake": "September",
    "campus": "Main Campus",
    "academic_requirements": "2:1 degree in computing, maths, or related subject",
    "english_requirements": "IELTS 6.5 overall with no band below 6.0",
    "documents_required": ["Passport", "Transcripts", "Personal Statement"],
    "tags": ["Data", "AI", "Analytics"]
  }
])"},
        {"pack", &CoursePackHelpDialog::open, &CoursePackHelpDialog::introText,
         &CoursePackHelpDialog::exampleText, "Multi-university course pack", 680,
         "Use one JSON file with a universities array. Each university entry should include either "
         "university_id or university_name, plus a courses array.\n\nThis importer only updates universities "
         "that already exist in your catalogue. It does not create new university records, so it will not "
         "duplicate the university list.\n\nBest practice:\n- use university_id whenever possible\n- if you "
         "include both university_id and university_name, they must match the same existing university\n\n"
         "Example:",
         R"({
  "universities": [
    {
      "university_id": "university-of-oxford",
      "university_name": "University of Oxford",
      "courses": [
        {
          "course_name": "MSc Statistical Science",
          "level": "Postgraduate",
          "duration": "10 months",
          "fee": "GBP 34500",
          "summary": "Advanced statistical modelling and applied analysis.",
          "intake": "September",
          "campus": "Oxford",
          "academic_requirements": "Strong quantitative degree with excellent grades.",
          "english_requirements": "IELTS 7.5 overall with 7.0 in each component.",
          "documents_required": ["Passport", "Transcripts", "CV"],
          "tags": ["Statistics", "Data"]
        }
      ]
    },
    {
      "university_name": "University of Manchester",
      "courses": [
        {
          "course_name": "BSc Computer Science",
          "level": "Undergraduate",
          "duration": "3 years",
          "fee": "GBP 32000",
          "summary": "Core software, systems, AI, and project work."
        }
      ]
    }
  ]
})"},
    };
    return all;
}

class FormatHelpDialogTest : public WindowFixture {
protected:
    QWidget* page = nullptr;
    // Set by openAndNote through a reference and reset by show, so it speaks for the dialog opened
    // last.
    bool closed = false;

    void SetUp() override {
        WindowFixture::SetUp();
        page = open(new QWidget);
    }

    // Static, with its inputs as parameters, so the coroutine holds no fixture pointer. It does
    // hold a reference to closed, which must outlive it. The flag is set only when open finishes
    // normally; if open throws, it stays false and the wait for it fails.
    static QCoro::Task<void> openAndNote(QCoro::Task<void> (*open)(QWidget*), QWidget* context,
                                         bool& closed) {
        co_await open(context);
        closed = true;
    }

    // Starts the dialog without waiting for its end, which comes only on closing, and lets the
    // window settle before looking it up. The result is null when no dialog is open or the open
    // one is of another type, so callers assert on it before use.
    FormatHelpDialog* show(const Help& help) {
        closed = false;
        store->startDetached(openAndNote(help.open, page, closed), QStringLiteral("FormatHelpDialogTest"),
                             QStringLiteral("Format help failed"));
        settle();
        return qobject_cast<FormatHelpDialog*>(ui::openDialog(&window));
    }
};

TEST_F(FormatHelpDialogTest, EachShowsItsTextsAsSelectablePlainTextAndCloses) {
    for (const Help& help : helps()) {
        SCOPED_TRACE(help.name);
        EXPECT_EQ(help.intro(), help.shownIntro);
        EXPECT_EQ(help.example(), help.shownExample);

        FormatHelpDialog* dialog = show(help);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), help.title);
        // The expected width is computed for a 1280 by 720 window and cut to whole pixels, as a
        // widget's width is an int.
        EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(1280, 720), help.preferredWidth)));
        EXPECT_EQ(dialog->introLabel()->text(), help.shownIntro);
        EXPECT_EQ(dialog->introLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog->exampleBox()->toPlainText(), help.shownExample);
        EXPECT_TRUE(dialog->exampleBox()->isReadOnly());
        // The mask leaves other interaction flags free: the test asks just that text can be
        // selected both by mouse and by keyboard.
        for (Qt::TextInteractionFlags flags :
             {dialog->introLabel()->textInteractionFlags(), dialog->exampleBox()->textInteractionFlags()})
            EXPECT_EQ(flags & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard),
                      Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        ASSERT_EQ(dialog->findChildren<QPushButton*>().size(), 1) << "one action";

        click(button("Close", dialog));
        // The dialog is gone straight after the click, but the awaiting coroutine may resume
        // later, hence the wait for the flag on the next line.
        EXPECT_EQ(ui::openDialog(&window), nullptr);
        EXPECT_TRUE(waitUntil([&] { return closed; }));
    }
}

TEST(FormatHelpExamples, TheCourseFileExamplesReadAsOneCompleteCourse) {
    records::Course expected;
    expected.name = "MSc Data Science";
    expected.level = "Postgraduate";
    expected.duration = "1 year";
    expected.fee = "GBP 24,000";
    expected.summary = "Advanced analytics and machine learning.";
    expected.intake = "September";
    expected.campus = "Main Campus";
    expected.academicRequirements = "2:1 degree in computing, maths, or related subject";
    expected.englishRequirements = "IELTS 6.5 overall with no band below 6.0";
    // Both formats must give the same lists. The CSV cell "Passport|Transcripts|Personal
    // Statement" splits at the bars into three documents, and "Data, AI, Analytics" at the commas
    // into three tags without the spaces, while JSON has them as arrays.
    expected.documentsRequired = {"Passport", "Transcripts", "Personal Statement"};
    expected.tags = {"Data", "AI", "Analytics"};

    const CourseFileRead csv = readCourseCsv(CsvImportHelpDialog::exampleText().toUtf8());
    // JSON takes two steps, decoding the bytes and then reading the course list, where the CSV
    // reader takes the bytes directly.
    const CourseFileRead json =
        readCourseListJson(decodeImportJson(JsonImportHelpDialog::exampleText().toUtf8()));
    for (const CourseFileRead* read : {&csv, &json}) {
        EXPECT_TRUE(read->messages.isEmpty()) << read->messages.join("|").toStdString();
        // Fatal, because front() on an empty result would be undefined.
        ASSERT_EQ(read->courses.size(), 1u);
        EXPECT_EQ(read->courses.front(), expected);
    }
}

// As tall as its lines: the last one shows whole above any scroll bar, nothing scrolls up and down.
void showsEveryLine(QPlainTextEdit* box) {
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
    // The cursor stands at the start of the last block and its rectangle is in viewport
    // coordinates, so its bottom can be compared with the viewport height directly. A horizontal
    // scroll bar takes its height from the viewport and is thereby accounted for.
    const QRect last = box->cursorRect(QTextCursor(box->document()->lastBlock()));
    EXPECT_LE(last.bottom(), box->viewport()->height());
}

TEST_F(FormatHelpDialogTest, OnANarrowWindowTheExampleScrollsSidewaysInsideTheDialog) {
    for (const Help& help : helps()) {
        SCOPED_TRACE(help.name);
        // Needed on each round, since the previous one left the window at phone size.
        resizeWindow(1280, 720);
        FormatHelpDialog* dialog = show(help);
        ASSERT_NE(dialog, nullptr);
        showsEveryLine(dialog->exampleBox());
        // The card follows the window while it is open.
        resizeWindow(390, 844);
        settle();
        EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(390, 844), help.preferredWidth)));
        // QRect::right() is left plus width minus one. A card at 0 that is 390 wide ends at 389,
        // so the strict comparison below still lets it reach the window's edge.
        const QRect card(dialog->mapTo(&window, QPoint()), dialog->size());
        EXPECT_GE(card.left(), 0);
        EXPECT_LT(card.right(), window.width());

        QPlainTextEdit* box = dialog->exampleBox();
        EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
        // This point lies one past the box's last pixel, unlike QRect::right(), so being equal to
        // the dialog's width still counts as inside.
        const int boxRight = box->mapTo(dialog, QPoint(box->width(), 0)).x();
        EXPECT_LE(boxRight, dialog->width());
        EXPECT_TRUE(box->horizontalScrollBar()->isVisible());
        EXPECT_GT(box->horizontalScrollBar()->maximum(), 0) << "the long lines scroll sideways";
        // Checked again because the sideways scroll bar has now appeared, and the box must have
        // grown by its height to keep the last line in view.
        showsEveryLine(box);

        // Closes the dialog directly, since the Close button has its own test, and lets the
        // coroutine end before the next dialog opens.
        dialog->finish();
        settle();
    }
}

} // namespace
