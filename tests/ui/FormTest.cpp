/*
 * Tests the form, dialog focus, button, indicator and window placement parts of the user interface
 * on real widgets. The form tests set errors on fields and check what reportErrors returns, what
 * it focuses and how far it scrolls. The dialog tests send keys while an answer is awaited, so
 * those keys are queued on the event loop first. The button tests compare the geometry a button
 * reports with the pixels it paints. Window placement is a plain calculation on rectangles and
 * needs no window.
 */
#include "ScopedTheme.h"
#include "TempDataDir.h"

#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/Effects.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Layouts, focus changes and deletions can queue more events, so several turns are run. The
// explicit call is needed because processEvents does not carry out deferred deletions while no
// event loop is running.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Colours are compared with a tolerance for antialiasing and alpha blending.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    // Each channel must be within the tolerance by itself. Alpha is not compared, so a translucent
    // colour has to be blended with its background before it is passed in.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Two fields and a main button in a window.
class FormTest : public ::testing::Test {
protected:
    QWidget window;
    // The fields and the button have no parent here. Adding them to the window's layout in SetUp
    // hands them to the window, which then deletes them.
    ui::TextField* email = new ui::TextField(QStringLiteral("Email address"));
    ui::TextField* password = new ui::TextField(QStringLiteral("Password"));
    ui::Button* submit = ui::filledButton(QStringLiteral("Sign in"));
    // Created in SetUp, once the fields and the button are in the window.
    ui::Form* form = nullptr;
    int presses = 0;

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(email);
        layout->addWidget(password);
        layout->addWidget(submit);
        form = new ui::Form({email, password}, submit, &window);
        // Counts clicked signals, so a press through Enter and one by the mouse would look the
        // same to the tests.
        QObject::connect(submit, &QPushButton::clicked, [this] { ++presses; });
        window.resize(400, 300);
        window.show();
        settle();
    }
};

// Runs each key against the button's state. The expected count is one when Enter should submit and
// zero when the button is disabled or the key is an ordinary letter.
TEST_F(FormTest, EnterInAnyFieldDoesWhatTheMainButtonDoes) {
    struct Case {
        const char* name;
        int field;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool buttonEnabled;
        int presses;
    };
    const Case cases[] = {
        {"Return in the first field", 0, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"keypad Enter in the second field", 1, Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        // A busy (disabled) button does nothing, and neither does Enter.
        {"Return while the button is disabled", 0, Qt::Key_Return, Qt::NoModifier, false, 0},
        {"keypad Enter while the button is disabled", 1, Qt::Key_Enter, Qt::KeypadModifier, false, 0},
        {"another key", 0, Qt::Key_A, Qt::NoModifier, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture and would otherwise carry presses over from the case
        // before.
        presses = 0;
        submit->setEnabled(c.buttonEnabled);
        QLineEdit* edit = (c.field == 0 ? email : password)->lineEdit();
        edit->setFocus();
        // The keypad key is sent with its modifier, as a real keyboard does, so a check for no
        // modifiers at all would miss it.
        QTest::keyClick(edit, c.key, c.modifiers);
        EXPECT_EQ(presses, c.presses);
    }
}

TEST_F(FormTest, AnErrorLineClearsWhenItsOwnFieldIsEdited) {
    email->setError(QStringLiteral("Enter your email address."));
    password->setError(QStringLiteral("Password should be at least 6 characters."));
    // With errors set, reportErrors returns false and moves the focus to the first field in error,
    // in the order given to the form.
    EXPECT_FALSE(form->reportErrors());
    EXPECT_EQ(window.focusWidget(), email->lineEdit());

    // One typed letter clears the error of this field and must leave the other field's error
    // standing.
    QTest::keyClicks(email->lineEdit(), QStringLiteral("a"));
    EXPECT_TRUE(email->error().isEmpty());
    EXPECT_EQ(password->error(), QStringLiteral("Password should be at least 6 characters."));
    // Back to an empty text is an edit too; the sentence comes again only with the next submit.
    QTest::keyClick(email->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(email->error().isEmpty());

    password->lineEdit()->setFocus();
    QTest::keyClicks(password->lineEdit(), QStringLiteral("x"));
    EXPECT_TRUE(password->error().isEmpty());
    // With both errors cleared by editing there is nothing left to report, so the result turns
    // true.
    EXPECT_TRUE(form->reportErrors());
}

// A tall scrolling page with two fields far apart, as on a phone.
class ScrolledFormTest : public ::testing::Test {
protected:
    QWidget window;
    ui::ScrollColumn* column = new ui::ScrollColumn(600);
    ui::TextField* name = new ui::TextField(QStringLiteral("Full name"));
    ui::TextField* email = new ui::TextField(QStringLiteral("Email address"));
    ui::Button* submit = ui::filledButton(QStringLiteral("Create account"));
    // Members are initialised in the order they are declared, so the fields and the button have to
    // stay above the form that takes them.
    ui::Form* form = new ui::Form({name, email}, submit, &window);

    static QWidget* spacer(int height) {
        auto* block = new QWidget;
        block->setFixedHeight(height);
        return block;
    }
    // The spacers of 300, 900 and 900 pixels in a window 600 high keep the two fields and the
    // button too far apart to be seen together, so reaching one from another takes a scroll.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(column);
        column->add(spacer(300));
        column->add(name);
        column->add(spacer(900));
        column->add(email);
        column->add(spacer(900));
        column->add(submit);
        window.resize(390, 600);
        window.show();
        settle();
    }
    // Whether the widget lies wholly inside the scroll area's viewport.
    bool inView(QWidget* widget) const {
        // The widget's rectangle is moved into viewport coordinates and must be contained whole,
        // so a field cut off at the edge counts as out of view.
        const QRect shown(widget->mapTo(column->viewport(), QPoint(0, 0)), widget->size());
        return column->viewport()->rect().contains(shown);
    }
    QLabel* errorLine(ui::TextField* field) const {
        // The line is found by its text. The check for an empty error matters because an empty
        // text would match any blank label in the field.
        for (QLabel* label : field->findChildren<QLabel*>())
            if (label->text() == field->error() && !field->error().isEmpty())
                return label;
        return nullptr;
    }
};

TEST_F(ScrolledFormTest, TheFirstFieldInErrorComesIntoViewWithItsLineAndTakesTheFocus) {
    QScrollBar* bar = column->verticalScrollBar();
    // Starts at the very bottom with the focus on the button, as after pressing it, so that the
    // first field is far above the visible part.
    bar->setValue(bar->maximum());
    settle();
    ASSERT_TRUE(inView(submit));
    submit->setFocus();

    // Both in error: the first one wins, with the line that appeared under it in the same step.
    name->setError(QStringLiteral("Enter your full name."));
    email->setError(QStringLiteral("Enter your email address."));
    EXPECT_FALSE(form->reportErrors());
    // Checked before any event is processed, so the scroll must already allow for the error line
    // that has just been added to the field.
    EXPECT_TRUE(inView(name));
    ASSERT_NE(errorLine(name), nullptr);
    EXPECT_TRUE(inView(errorLine(name)));
    EXPECT_EQ(window.focusWidget(), name->lineEdit());
    settle();
    EXPECT_TRUE(inView(errorLine(name))) << "still in view once the event loop has laid everything out";

    // Only the second in error, from the top of the page.
    name->setError({});
    // From the top the second field lies more than 1200 pixels down, so this time the page has to
    // scroll the other way.
    bar->setValue(0);
    settle();
    EXPECT_FALSE(form->reportErrors());
    settle();
    EXPECT_TRUE(inView(email));
    EXPECT_TRUE(inView(errorLine(email)));
    EXPECT_EQ(window.focusWidget(), email->lineEdit());
}

TEST_F(ScrolledFormTest, AFieldInErrorAlreadyInViewLeavesThePageWhereItIs) {
    QScrollBar* bar = column->verticalScrollBar();
    // The margin of 200 pixels leaves room around the field, so the error line that appears under
    // it is in view too and no scrolling is called for.
    column->ensureWidgetVisible(email, 0, 200);
    settle();
    ASSERT_TRUE(inView(email));
    // Taken after settling, so a difference later on can come just from reporting the error.
    const int before = bar->value();
    email->setError(QStringLiteral("Enter your email address."));
    EXPECT_FALSE(form->reportErrors());
    settle();
    EXPECT_EQ(bar->value(), before);
    EXPECT_TRUE(inView(errorLine(email)));
    EXPECT_EQ(window.focusWidget(), email->lineEdit());
}

// The field that takes the focus when a page or dialog opens.
TEST(FirstEmptyField, IsTheFirstEmptyTextFieldInTabOrderElseTheFirstField) {
    // Each case builds a column of text fields with given texts and enabled states and names the
    // index of the field that should be found. When all are filled the choice falls back to index
    // 0.
    struct Case {
        const char* name;
        QStringList texts;
        QList<bool> enabled;
        int expected; // -1: none
    };
    const Case cases[] = {
        {"all empty", {"", "", ""}, {true, true, true}, 0},
        {"first filled", {"Sri Lanka", "", ""}, {true, true, true}, 1},
        {"a disabled empty field is skipped", {"Sri Lanka", "", ""}, {true, false, true}, 2},
        {"all filled", {"a", "b", "c"}, {true, true, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        layout->addWidget(new QLineEdit); // a plain line edit is no form field
        QList<ui::TextField*> fields;
        for (int i = 0; i < c.texts.size(); ++i) {
            auto* field = new ui::TextField(QStringLiteral("Field %1").arg(i));
            field->setText(c.texts[i]);
            field->setEnabled(c.enabled[i]);
            layout->addWidget(field);
            // The list holds the form fields alone, so index 0 is the first of them and not the
            // plain line edit above it.
            fields.append(field);
        }
        root.show();
        settle();
        EXPECT_EQ(ui::firstEmptyField(&root), fields[c.expected]->lineEdit());
    }
    // A widget without any text field gives null, which a caller has to be ready for.
    QWidget bare;
    new QVBoxLayout(&bare);
    EXPECT_EQ(ui::firstEmptyField(&bare), nullptr);
}

// Sets up a page with one empty field under the dialogs, so a test can tell whether focus or keys
// reach the page beneath. Dialogs are made by makeDialog, shown over the window and answered
// through finish, whose value is what the awaited answer carries.
class DialogKeysTest : public ::testing::Test {
protected:
    ui::ScopedDurationScale instant{0};
    QWidget window;
    ui::PageStack* stack = new ui::PageStack(&window);
    QLineEdit* pageField = nullptr;

    void SetUp() override {
        window.resize(800, 600);
        // The stack is not in a layout, so it has to be given the window's size by hand.
        stack->resize(800, 600);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* field = new ui::TextField(QStringLiteral("On the page"));
        // Kept so that the Tab test can check that this field is not visited.
        pageField = field->lineEdit();
        layout->addWidget(field);
        stack->push(page);
        window.show();
        settle();
    }

    // A dialog with a prefilled field, an empty one and Cancel / Verify.
    struct Parts {
        ui::Dialog* dialog;
        ui::TextField* filled;
        ui::TextField* code;
    };
    // Builds a new dialog on each call, with the filled field placed before the empty one so that
    // focus on the first field and focus on the first empty field can be told apart. The pointers
    // are good while the dialog exists.
    Parts makeDialog() {
        auto* dialog = new ui::Dialog(QStringLiteral("Verify"));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* filled = new ui::TextField(QStringLiteral("Account"));
        filled->setText(QStringLiteral("lee@velmora.example"));
        auto* code = new ui::TextField(QStringLiteral("Code"));
        layout->addWidget(filled);
        layout->addWidget(code);
        dialog->setContent(content);
        // Finishing without a value gives an invalid answer, while Verify answers with the text in
        // the code field at that moment. The true below marks Verify as the primary action.
        dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->finish(); });
        dialog->addAction(
            QStringLiteral("Verify"), [dialog, code] { dialog->finish(code->text()); }, true);
        return {dialog, filled, code};
    }
    // Runs keys on the next turn, while the dialog is awaited.
    void later(std::function<void()> keys) {
        // A queued call does not run until the event loop turns, which happens once the test is
        // waiting for the answer. The window is the context object, so the call is dropped if the
        // window is gone.
        QMetaObject::invokeMethod(&window, std::move(keys), Qt::QueuedConnection);
    }
};

// The same key is sent to a dialog that may not be dismissed and to one that may. The first must
// still be open afterwards and able to give a normal answer.
TEST_F(DialogKeysTest, EscapeClosesADismissibleDialogOnly) {
    const Parts held = makeDialog();
    auto kept = ui::showDialog(&window, held.dialog, /*dismissible*/ false);
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(ui::openDialog(&window), held.dialog);
    // Closes the first dialog with a value, which shows that Escape has not already settled its
    // answer and clears the window for the second.
    later([held] { held.dialog->finish(QStringLiteral("done")); });
    EXPECT_EQ(await(std::move(kept)).toString(), QStringLiteral("done"));

    const Parts open = makeDialog();
    auto closed = ui::showDialog(&window, open.dialog, /*dismissible*/ true);
    later([this] { QTest::keyClick(window.focusWidget(), Qt::Key_Escape); });
    // An invalid value is how a dismissed dialog differs from one that was answered, even with an
    // empty text.
    EXPECT_FALSE(await(std::move(closed)).isValid());
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);
}

TEST_F(DialogKeysTest, OpensOnItsFirstEmptyFieldAndEnterPressesThePrimaryAction) {
    // Return and the keypad Enter are separate key codes in Qt, so each gets a dialog of its own.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        const Parts parts = makeDialog();
        auto answer = ui::showDialog(&window, parts.dialog, false);
        // There is no settling in between, so the focus has to be in place as soon as showDialog
        // returns.
        EXPECT_EQ(window.focusWidget(), parts.code->lineEdit());
        later([this, key] {
            // The digits go to whatever has the focus, so the answer can be right just when both
            // the focus and the primary action work.
            QTest::keyClicks(window.focusWidget(), QStringLiteral("123456"));
            QTest::keyClick(window.focusWidget(), key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        });
        EXPECT_EQ(await(std::move(answer)).toString(), QStringLiteral("123456"));
        settle();
    }
}

TEST_F(DialogKeysTest, TabGoesRoundTheDialogAndNeverToThePageBeneath) {
    const Parts parts = makeDialog();
    auto answer = ui::showDialog(&window, parts.dialog, false);
    QList<QWidget*> visited;
    // Eight presses are more than the two fields and two actions, so the focus has to come round
    // from the last stop to the first, which is where it could slip to the page.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        visited.append(window.focusWidget());
    }
    for (QWidget* widget : visited)
        EXPECT_TRUE(parts.dialog->isAncestorOf(widget)) << widget->metaObject()->className();
    // Staying inside the dialog would also hold if the focus never moved, so a field and the
    // primary button must both have been reached.
    EXPECT_TRUE(visited.contains(parts.filled->lineEdit()));
    EXPECT_TRUE(visited.contains(parts.dialog->primaryAction()));
    EXPECT_FALSE(visited.contains(pageField));
    QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(parts.dialog->isAncestorOf(window.focusWidget()));
    // The dialog is finished so that its answer is settled before the test ends.
    later([parts] { parts.dialog->finish(); });
    await(std::move(answer));
}

TEST(PageFocus, APushedPageOpensOnItsFirstEmptyFieldOrTakesTheFocusItself) {
    ui::ScopedDurationScale instant{0};
    QWidget window;
    auto* stack = new ui::PageStack(&window);
    window.resize(800, 600);
    stack->resize(800, 600);
    window.show();
    settle();

    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    auto* country = new ui::TextField(QStringLiteral("Current country"));
    country->setText(QStringLiteral("Sri Lanka"));
    auto* name = new ui::TextField(QStringLiteral("Full name"));
    layout->addWidget(country);
    layout->addWidget(name);
    stack->push(form);
    settle();
    // The country comes first but is filled, so the focus goes on to the name.
    EXPECT_EQ(window.focusWidget(), name->lineEdit());

    auto* plain = new QWidget;
    stack->push(plain);
    settle();
    // A page without fields takes the focus itself, so the keyboard leaves the page now covered by
    // it.
    EXPECT_EQ(window.focusWidget(), plain);
    // Back on the form page, its focus is where it was.
    stack->pop();
    settle();
    EXPECT_EQ(window.focusWidget(), name->lineEdit());
}

// --- Buttons ---

class ThemedButtons : public ::testing::Test {
protected:
    // Each button test gets the theme afresh, since the sizes and colours checked below are the
    // theme's.
    ScopedTheme theme;
};

// Checks each kind of button, enabled and disabled, in three steps: the colour it reports, where
// it places icon and label, and the colour actually painted inside the icon box.
TEST_F(ThemedButtons, IconAtTheThemesSizeAndGapInTheLabelsColour) {
    struct Case {
        const char* name;
        // The three factory functions have the same parameters, so a case can hold the one to
        // call.
        ui::Button* (*make)(const QString&, ui::Icon, QWidget*);
        bool enabled;
        QColor color;
    };
    // The disabled colour is translucent, which is why the painted pixel is compared with a blend
    // further down.
    const QColor disabled = ui::withOpacity(ui::palette::ink, 0.38);
    const Case cases[] = {
        {"filled", ui::filledButton, true, ui::palette::white},
        {"filled, disabled", ui::filledButton, false, disabled},
        {"outlined", ui::outlinedButton, true, ui::palette::seed},
        {"outlined, disabled", ui::outlinedButton, false, disabled},
        {"text", ui::textButton, true, ui::palette::seed},
        {"text, disabled", ui::textButton, false, disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget holder;
        auto* layout = new QVBoxLayout(&holder);
        ui::Button* button = c.make(QStringLiteral("Set up authenticator"), ui::icons::shield, nullptr);
        button->setEnabled(c.enabled);
        layout->addWidget(button);
        holder.show();
        settle();
        EXPECT_EQ(button->contentColor(), c.color);

        const ui::Button::Content placed = button->content();
        EXPECT_EQ(placed.icon.size(), QSize(ui::buttonIconSize, ui::buttonIconSize));
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. An icon ending
        // at pixel 37 and a label starting at 46 have 8 pixels between them.
        EXPECT_EQ(placed.label.left() - placed.icon.right() - 1, ui::iconGap);
        EXPECT_EQ(placed.icon.center().y(), placed.label.center().y());
        // Icon and label together sit in the middle of the button.
        EXPECT_NEAR(placed.icon.left() - 0, button->width() - 1 - placed.label.right(), 2);

        // The glyph is drawn in the label's colour: the pixel of the icon box that differs most from the
        // background has that colour.
        QImage picture(button->size(), QImage::Format_RGB32);
        // Outlined and text buttons may leave parts unpainted, so the image needs a known colour
        // before the button is rendered on it.
        picture.fill(ui::palette::white);
        button->render(&picture);
        // Sampled two pixels left of the icon, inside the button, so that a filled button yields
        // its fill colour and not the white behind it.
        const QColor background = picture.pixelColor(placed.icon.left() - 2, placed.icon.center().y());
        // Starting from the background means that a glyph which was not drawn leaves ink equal to
        // the background, and the comparison below then fails.
        QColor ink = background;
        int most = 0;
        for (int y = placed.icon.top(); y <= placed.icon.bottom(); ++y)
            for (int x = placed.icon.left(); x <= placed.icon.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // The distance is the sum of the differences in the three channels. The farthest
                // pixel is the one least softened by antialiasing, so it comes closest to the
                // glyph's real colour.
                const int distance = std::abs(pixel.red() - background.red()) +
                                     std::abs(pixel.green() - background.green()) +
                                     std::abs(pixel.blue() - background.blue());
                if (distance > most) {
                    most = distance;
                    ink = pixel;
                }
            }
        QColor expected = c.color;
        if (expected.alpha() < 255) { // over the button's background
            const double a = expected.alphaF();
            // Ordinary alpha blending for each channel. A value of 0 at 0.38 over a background of
            // 255 comes to about 158.
            expected = QColor(int(expected.red() * a + background.red() * (1 - a)),
                              int(expected.green() * a + background.green() * (1 - a)),
                              int(expected.blue() * a + background.blue() * (1 - a)));
        }
        // The tolerance is wider than the default because thin strokes may have no pixel in the
        // full colour.
        EXPECT_TRUE(near(ink, expected, 40))
            << ink.name().toStdString() << " vs " << expected.name().toStdString();
    }
}

TEST_F(ThemedButtons, ATrailingIconFollowsTheLabel) {
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    ui::Button* button =
        ui::filledButton(QStringLiteral("Enter Student Workspace"), ui::icons::arrow_forward);
    button->setTrailingGlyph(true);
    layout->addWidget(button);
    holder.show();
    settle();
    const ui::Button::Content placed = button->content();
    // The same gap as for a leading icon, measured from the label's last pixel to the icon's
    // first.
    EXPECT_EQ(placed.icon.left() - placed.label.right() - 1, ui::iconGap);
}

// Follows one long label from its size hints, through the height for a narrower width, to the
// layout of a real holder that is too narrow for one line.
TEST_F(ThemedButtons, ASqueezedLabelWrapsInsteadOfRunningPastTheEdge) {
    ui::Button* button = ui::textButton(QStringLiteral("Already have an account? Sign in"), ui::icons::login);
    const QSize oneLine = button->sizeHint();
    // The minimum must be smaller than the one-line width, or a layout could not make the button
    // narrow enough to wrap.
    EXPECT_LT(button->minimumSizeHint().width(), oneLine.width());
    EXPECT_EQ(button->heightForWidth(oneLine.width()), oneLine.height());
    // Two thirds of the one-line width, so a hint of 240 would give 160, which is too little for
    // the text on one line.
    const int squeezed = oneLine.width() * 2 / 3;
    EXPECT_GT(button->heightForWidth(squeezed), oneLine.height());

    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    // Without margins the button gets exactly the holder's width, which the comparison below
    // relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    // The stretch takes up the spare height, so the button gets the height it asked for and not
    // the holder's 200 pixels.
    layout->addStretch(1);
    holder.resize(squeezed, 200);
    holder.show();
    settle();
    EXPECT_EQ(button->width(), squeezed);
    EXPECT_EQ(button->height(), button->heightForWidth(squeezed));
    const ui::Button::Content placed = button->content();
    EXPECT_GE(placed.icon.left(), 0);
    EXPECT_LE(placed.label.right(), button->width() - 1);
    // A label box taller than one line of the font shows that the text was wrapped and not cut
    // off.
    EXPECT_GT(placed.label.height(), button->fontMetrics().height());

    // A new label is measured anew at a width the button has answered before.
    button->setText(QStringLiteral("Sign in"));
    EXPECT_EQ(button->heightForWidth(squeezed), button->sizeHint().height());
}

TEST_F(ThemedButtons, EnterAndSpacePressAFocusedButton) {
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    ui::Button* button = ui::outlinedButton(QStringLiteral("Refresh security state"), ui::icons::refresh);
    layout->addWidget(button);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
    holder.show();
    settle();
    button->setFocus();
    // Return, the keypad Enter and Space must each press once, which makes three.
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 3);
    button->setEnabled(false);
    // A disabled button ignores the key, so the count stays where it was.
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 3);
}

// --- Check boxes, radio buttons and scroll bars ---

TEST_F(ThemedButtons, CheckBoxesAndRadioButtonsAreDrawnInTheThemesColours) {
    struct Case {
        const char* name;
        bool radio;
        bool checked;
        // A position within the indicator, where 0.5 is the middle. The ticked check box is
        // sampled nearer its corner, the radio button at its centre.
        QPointF sample; // fraction of the indicator
        QColor color;
    };
    const Case cases[] = {
        {"check box, off", false, false, {0.5, 0.5}, ui::palette::white},
        {"check box, on", false, true, {0.3, 0.3}, ui::palette::seed},
        {"radio button, off", true, false, {0.5, 0.5}, ui::palette::white},
        {"radio button, on", true, true, {0.5, 0.5}, ui::palette::seed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget holder;
        holder.setStyleSheet(QStringLiteral("background: #F7F3EC;"));
        auto* layout = new QVBoxLayout(&holder);
        // The two classes have no common pointer type that the conditional operator would find by
        // itself, so one side is cast to the base class.
        QAbstractButton* button =
            c.radio ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("Option")))
                    : new QCheckBox(QStringLiteral("Option"));
        button->setChecked(c.checked);
        layout->addWidget(button);
        holder.show();
        settle();
        QStyleOptionButton option;
        option.initFrom(button);
        // The style is asked where it puts the indicator, so the sample point follows the theme
        // and not fixed coordinates.
        const QRect indicator = button->style()->subElementRect(
            c.radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
        EXPECT_EQ(indicator.width(), 20);
        const QImage picture = button->grab().toImage();
        // With an indicator 20 pixels wide, 0.3 lands 6 pixels in and 0.5 lands 10 pixels in.
        const QPoint at(indicator.x() + int(c.sample.x() * indicator.width()),
                        indicator.y() + int(c.sample.y() * indicator.height()));
        EXPECT_TRUE(near(picture.pixelColor(at), c.color)) << picture.pixelColor(at).name().toStdString();
    }
}

TEST_F(ThemedButtons, ScrollBarsAreSlimWithoutArrowButtons) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    bar.resize(bar.sizeHint().width(), 300);
    bar.show();
    settle();
    EXPECT_EQ(bar.sizeHint().width(), 10);
    // The option is filled by hand because the scroll bar's own function for it is protected. The
    // slider position keeps its default of 0, which is the top of the range.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 1000;
    option.pageStep = bar.pageStep();
    option.rect = bar.rect();
    // An empty rectangle for both arrows means that the style reserves no room for them.
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
    const QRect handle =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_EQ(handle.top(), 0) << "the handle starts at the very top: no arrow above it";
}

// --- The first window on its screen ---

TEST(WindowPlacement, TheFirstWindowIsMovedThenShrunkToFitTheAvailableArea) {
    struct Case {
        const char* name;
        QRect area;
        // These margins are added to the window's size. With 30 above and 1 below, 720 becomes
        // 751, which still fits 768 from y 10. The width would be 1282, so it is cut to 1280 and x
        // moves to 0.
        QMargins frame;
        QRect expected;
    };
    const QPoint origin(10, 10);
    const QSize size(1280, 720);
    const Case cases[] = {
        {"a large screen keeps it as asked", {0, 0, 1920, 1080}, {}, {10, 10, 1280, 720}},
        {"a 1280-wide screen moves it to the left edge", {0, 0, 1280, 800}, {}, {0, 10, 1280, 720}},
        {"a panel at the top moves it down", {0, 32, 1920, 1048}, {}, {10, 32, 1280, 720}},
        {"a small screen shrinks it to the area", {0, 0, 1024, 600}, {}, {0, 0, 1024, 600}},
        {"the frame counts", {0, 0, 1280, 768}, {1, 30, 1, 1}, {0, 10, 1280, 751}},
        {"a second screen to the right", {1920, 0, 1280, 1024}, {}, {1920, 10, 1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the 1280 by 800 screen the right edge would fall at 1290, so x goes to 0, while the
        // bottom edge at 730 fits and y stays 10. On the second screen x rises from 10 to 1920,
        // where the area begins.
        const QRect placed = ui::placeWindowFrame(origin, size, c.area, c.frame);
        EXPECT_EQ(placed, c.expected);
        // Holds for each case whatever its expected values are: the frame lies wholly inside the
        // available area.
        EXPECT_TRUE(c.area.contains(placed));
    }
}

} // namespace
