#pragma once

#include "ui/CardDelegate.h"
#include "ui/Icon.h"

#include <QColor>
#include <QStringList>

// A button of a record row; the list reports its action with the row's key.
class QLabel;

struct RecordRowButton {
    QString label;
    ui::Icon icon;
    int action = 0;
    bool operator==(const RecordRowButton&) const = default;
};

// One record as the operations console lists it, every text plain: a badge (an icon on a tone), the
// title, the lines below it, a small note, a short text at the right (a time or a date) and buttons.
struct RecordRow {
    // What identifies the record: its id.
    QString key;
    // None: the row has no badge.
    ui::Icon icon;
    QColor tone;
    QString title;
    // A name in bold rather than a row's title.
    bool strongTitle = false;
    // Each wraps on its own; a line break inside one starts a line of its own.
    QStringList lines;
    QString note;
    QString trailing;
    QList<RecordRowButton> buttons;

    bool operator==(const RecordRow&) const = default;
};

using RecordRowModel = ui::RowListModel<RecordRow>;

// Where a record card's parts lie, relative to the row's top left corner.
struct RecordRowLayout {
    int height = 0;
    QRect badge;
    QRect title;
    QList<QRect> lines;
    QRect note;
    QRect trailing;
    QList<QRect> buttons;
};

// Paints a record row as a card on the neutral card colour. The trailing text and the buttons stand at
// the right of the texts, and under them, wrapping as whole pieces, where the texts would be left too
// narrow. Layouts are remembered per row and width.
class RecordRowDelegate : public ui::CardDelegate<RecordRow, RecordRowLayout> {
    Q_OBJECT
public:
    static constexpr int cardSpacing = 10;
    using Layout = RecordRowLayout;

    explicit RecordRowDelegate(const ui::FittedListView* view);

protected:
    QStringList layoutTexts(const RecordRow& row) const override;
    Layout layOut(const RecordRow& row, int width) const override;
    void paintParts(QPainter* painter, const RecordRow& row, const Layout& parts, int index) const override;
};

// A list of record rows, as tall as its cards; the page around it scrolls.
class RecordRowList : public ui::FittedListView {
    Q_OBJECT
public:
    explicit RecordRowList(const QString& accessibleName, QWidget* parent = nullptr);

    // Shows these rows; the same rows change nothing.
    void setRows(QList<RecordRow> rows);
    const RecordRowModel* records() const { return model_; }
    RecordRowDelegate* cardDelegate() const { return delegate_; }
    // The button of a record's card with this action, in the viewport's coordinates; empty when the list
    // shows no such button.
    QRect actionRect(const QString& key, int action) const;

Q_SIGNALS:
    void buttonPressed(const QString& key, int action);

protected:
    int buttonCount(int row) const override;
    QRect buttonRect(int row, int button) const override;
    void pressButton(int row, int button) override;

private:
    RecordRowModel* model_ = nullptr;
    RecordRowDelegate* delegate_ = nullptr;
};

// Shows the rows in the list, or, when there are none, the sentence (if any) in the list's place.
void showRowsOrSentence(RecordRowList* list, QLabel* sentence, QList<RecordRow> rows);
