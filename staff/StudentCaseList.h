#pragma once

#include "ui/CardDelegate.h"
#include "ui/Icon.h"

#include <QStringList>

#include <memory>

// What a student's card can ask for; the list reports it with the student's e-mail and, for a case or a
// document, the item's place in its section.
enum class StudentCardAction {
    deleteStudent,
    updateCase,
    openChat,
    uploadToStudent,
    recommendCourses,
    manageApplications,
    addStaffNote,
    logContact,
    assignTask,
    dataTools,
    editCase,
    deleteCase,
    uploadedDocument,
    sharedDocument,
};

// A document row of a card: the label over a grey line, and the download control of its state.
struct StudentCardDocument {
    enum class State { loading, unavailable, ready };
    QString label;
    QString detail;
    // The stored file name, whose address the control opens.
    QString fileName;
    State state = State::loading;
    bool operator==(const StudentCardDocument&) const = default;
};

// An application case box: its id (for its buttons), the title and its two lines.
struct StudentCardCase {
    QString id;
    QString title;
    QString status;
    QString deadline;
    bool operator==(const StudentCardCase&) const = default;
};

// A note or a contact: the title, the text below it and its age at the end.
struct StudentCardEntry {
    QString title;
    QString text;
    QString age;
    bool operator==(const StudentCardEntry&) const = default;
};

// Exactly what one student's card shows, every text plain and ready to paint; its key is the e-mail.
// seal() gathers what is shown into one text, which the card's layout is remembered by and its equality
// compares, so a store change that shows nothing new on a card changes nothing.
struct StudentCard {
    QString email;
    QString name;
    // "<country> | Intake: <intake>".
    QString profileLine;
    QStringList chips;
    QString counts;
    bool mayDelete = false;
    // "Update Case" or "Update Progress".
    QString updateLabel;
    QStringList saved;
    QStringList requested;
    QList<StudentCardCase> cases;
    QList<StudentCardDocument> uploads;
    QList<StudentCardDocument> shared;
    QList<StudentCardEntry> notes;
    QList<StudentCardEntry> contacts;
    QString lastLine;

    // Call after any change of the fields above.
    void seal();
    const QString& shown() const { return shown_; }
    // A short stand-in for shown() (its 64-bit hash and length) that the layout memory keys a card by: a
    // list of a thousand cards measures every card on each change, and would otherwise copy and hash the
    // whole text each time.
    const QString& layoutKey() const { return layoutKey_; }

    bool operator==(const StudentCard& other) const {
        // A card kept from the last refresh shares its text with the shown one: no need to read it.
        return email == other.email && (shown_.isSharedWith(other.shown_) || shown_ == other.shown_);
    }

private:
    QString shown_;
    QString layoutKey_;
};

using StudentCardModel = ui::RowListModel<StudentCard>;

// Where a card's parts lie, relative to the row's top left corner, with what each part shows.
struct StudentCardLayout {
    enum class TextKind { name, line, small, heading, bullet, boxTitle, documentLabel, documentDetail,
                          entryTitle, chip };
    struct Text {
        QRect rect;
        QString text;
        TextKind kind;
    };
    struct Glyph {
        QRect rect;
        ui::Icon icon;
        int pixels;
    };
    struct Square {
        QRect rect;
        QString documentName;
    };
    struct Button {
        QRect rect;
        QString label;
        ui::Icon icon;
        ui::ButtonLook look;
        StudentCardAction action;
        int item = 0;
    };
    int height = 0;
    QList<Text> texts;
    QList<QRect> chips;
    QList<QRect> caseBoxes;
    QList<QRect> documentBoxes;
    QList<Glyph> glyphs;
    QList<Square> squares;
    // In the order the keyboard walks them.
    QList<Button> buttons;
};

class StudentCardMeasures;

// Paints a student's card on white: the header row with its buttons, the profile lines, the chips, the
// counts, the actions, then each section that has entries, the last line. Texts wrap (inside a word
// too) and keep their line breaks; buttons and chips wrap as whole pieces, never squeezed.
class StudentCardDelegate : public ui::CardDelegate<StudentCard, StudentCardLayout> {
    Q_OBJECT
public:
    static constexpr int cardSpacing = 14;
    using Layout = StudentCardLayout;

    explicit StudentCardDelegate(const ui::FittedListView* view);
    ~StudentCardDelegate() override;

protected:
    QStringList layoutTexts(const StudentCard& card) const override;
    Layout layOut(const StudentCard& card, int width) const override;
    void paintParts(QPainter* painter, const StudentCard& card, const Layout& parts, int index) const override;

private:
    std::unique_ptr<StudentCardMeasures> measures_;
};

// The students' cards, as tall as they are; the page around the list scrolls. Every painted button is
// pressed by the mouse or the keyboard.
class StudentCaseList : public ui::FittedListView {
    Q_OBJECT
public:
    explicit StudentCaseList(QWidget* parent = nullptr);

    // Shows these cards; cards equal to the shown ones change nothing.
    void setCards(QList<StudentCard> cards);
    const StudentCardModel* cards() const { return model_; }
    StudentCardDelegate* cardDelegate() const { return delegate_; }
    // A button of a student's card, in the viewport's coordinates; empty when the list shows none.
    QRect actionRect(const QString& email, StudentCardAction action, int item = 0) const;

Q_SIGNALS:
    void actionRequested(const QString& email, StudentCardAction action, int item);
    // Cards were painted that show a document still loading.
    void loadingDocumentsShown(const QStringList& emails);

protected:
    int buttonCount(int row) const override;
    QRect buttonRect(int row, int button) const override;
    void pressButton(int row, int button) override;
    void paintEvent(QPaintEvent* event) override;

private:
    StudentCardModel* model_ = nullptr;
    StudentCardDelegate* delegate_ = nullptr;
};
