#pragma once

#include "store/VelmoraStore.h"
#include "ui/Dialog.h"
#include "ui/Icon.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AdminField;
class QPushButton;
class QScrollArea;
class QSpacerItem;
namespace ui {
class Button;
class Choice;
class FlowLayout;
class SwitchTile;
class TextArea;
class TextField;
} // namespace ui

// How wide a field of a record editor is for the window: a share of the dialog (the wanted width, the
// least width, how many columns share it), or, with no wanted width, the whole form less the dialog's
// inset.
struct RecordFieldWidth {
    double wanted = 0;
    double minimum = 0;
    int columns = 2;
};

// Shapes a date button like the boxes of the drop-downs beside it, with room for its date on one line.
void styleAsDateField(ui::Button* button);

// The one shape of the staff workspace's record editors (leads, tasks, incidents, success stories,
// events, a student's overall case, staff notes and contacts, catalogue entries): a scrolling form whose
// fields wrap, 12 px apart both ways, in a card of responsive width that follows the window while it is
// open, with "Cancel" and "Save". Save does nothing while a required text is blank after trimming (and
// says nothing, unless the variant gave a message for it); otherwise it hands the record that the variant
// builds to the store, with Save disabled until the store answers (unless the variant keeps it enabled),
// and closes. A new catalogue entry whose identifier is taken is refused with the store's sentence as a
// message, and the dialog stays open. Any other failing save leaves the dialog open without a message;
// the failure reaches the error capture, and the store's list already holds the record. Cancel, Escape
// and a click outside write nothing.
class RecordEditorDialog : public ui::Dialog {
    Q_OBJECT
public:
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The form's fields in order.
    QList<QWidget*> fields() const;
    // A field by its label; none when the form has no such field of that kind.
    ui::TextField* textField(const QString& label) const;
    ui::TextArea* textArea(const QString& label) const;
    ui::Choice* choice(const QString& label) const;
    ui::SwitchTile* switchTile(const QString& label) const;
    AdminField* adminField(const QString& label) const;
    // The button that changes the record's date; none when the form has none.
    ui::Button* dateButton() const { return date_.button; }

protected:
    using FieldWidth = RecordFieldWidth;
    static constexpr FieldWidth fullWidth{};

    // preferredWidth: the form's width on a wide window; fullWidthInset: what a full-width field leaves
    // of it.
    RecordEditorDialog(const QString& title, double preferredWidth, double fullWidthInset, QWidget* parent);

    // The fields, added in the order they show.
    ui::TextField* addText(const QString& label, const QString& text, FieldWidth width, ui::Icon icon = {});
    // A text of several lines, as wide as the form.
    ui::TextArea* addLines(const QString& label, int lines, const QString& text, const QString& hint);
    // The labelled text of the staff dialogs, of one line or several, at the width it takes for the
    // window itself (AdminField).
    AdminField* addAdminField(const QString& label, const QString& text, double preferredWidth,
                              int lines = 1);
    // A choice of options; a pick is stored in value. A value that no option names stays chosen, shown
    // as an entry of its own, until the user picks an option.
    ui::Choice* addChoice(const QString& label, const QStringList& options, QString& value, FieldWidth width);
    // A choice of the staff list (the advisors by name, or the main administrator when none is loaded),
    // each entry standing for its address. It shows the entry whose address is exactly email, else the
    // first entry; email changes only when the user picks one.
    ui::Choice* addStaffChoice(const QString& label, QString& email, FieldWidth width);
    // A switch whose flips are stored in value.
    ui::SwitchTile* addSwitch(const QString& label, bool& value, FieldWidth width);
    // The button labelled label(value): it opens the date picker from first to last on value's day and,
    // withTime, the time picker on value's hour and minute after it. A chosen day (at local midnight, or
    // at the chosen time) replaces value; dismissing either picker leaves it.
    ui::Button* addDateButton(ui::Icon icon, std::function<QString(const QDateTime&)> label, QDateTime& value,
                              QDate first, QDate last, bool withTime, FieldWidth width);
    // Any other widget of the form, laid out at width; with none it keeps the width it gives itself.
    void addWidget(QWidget* widget, const QString& label, std::optional<FieldWidth> width);
    // Save does nothing while this text field, text area or admin field is blank after trimming.
    void require(QWidget* field);
    // What Save shows as a message when it finds a required text blank.
    void setIncompleteMessage(const QString& message) { incompleteMessage_ = message; }
    // Save stays enabled while the store answers: each press hands the record again.
    void keepSaveEnabledWhileSaving() { lockSaveWhileSaving_ = false; }
    // The last step of a variant's constructor: Tab along the form, and the actions.
    void finishForm();

    // Hands the record the form describes to the store (its upsert, or its add of a new entry).
    virtual QCoro::Task<void> upsert(VelmoraStore& store) = 0;

    // The identifier of the record this dialog creates: made at its first save and kept for the next, so
    // that a save that failed and is tried again replaces the record it already put in the store's list.
    QString newRecordId(const QString& prefix);
    // The name of the staff member with that address, else the part of it before "@".
    static QString staffName(const VelmoraStore& store, const QString& email);

    // Hands a catalogue entry to the store: upsert runs the store's upsert in the mode given. The entry is
    // an edit when its identifier is the given entry's (givenId), or one that an earlier save of this
    // dialog got past the store's check (a save whose write failed, tried again; a second press, which
    // waits for the first); otherwise it is new, and the store refuses it when the identifier is taken.
    QCoro::Task<void>
    upsertCatalogEntry(QString id, QString givenId,
                       std::function<QCoro::Task<void>(VelmoraStore::CatalogUpsert)> upsert);

private:
    struct Field {
        QWidget* widget = nullptr;
        QString label;
        std::optional<FieldWidth> width;
    };
    struct DateField {
        ui::Button* button = nullptr;
        QDateTime* value = nullptr;
        std::function<QString(const QDateTime&)> label;
        QDate first;
        QDate last;
        bool withTime = false;
        // Above the button, level with the boxes of the labelled fields beside it.
        QSpacerItem* spacer = nullptr;
        int labelRoom = 0;
    };

    // Adds the choice showing shown; the user's picks are stored in value.
    ui::Choice* addPicks(ui::Choice* choice, const QString& shown, QString& value, FieldWidth width);
    QCoro::Task<void> save();
    QCoro::Task<void> pickDateTime();
    int cardWidthFor(int windowWidth) const;
    // Gives each field its width for the window and lets the form be measured again.
    void layOutFields();
    template <class Control> Control* find(const QString& label) const;

    double preferredWidth_;
    double fullWidthInset_;
    QWidget* form_ = nullptr;
    ui::FlowLayout* flow_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QList<Field> fields_;
    QList<QWidget*> required_;
    DateField date_;
    QString newRecordId_;
    QString incompleteMessage_;
    bool lockSaveWhileSaving_ = true;
    struct CatalogSaves;
    // Shared with the saves still running, which may outlive the dialog.
    std::shared_ptr<CatalogSaves> catalogSaves_;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
