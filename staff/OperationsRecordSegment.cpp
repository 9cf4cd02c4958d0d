/*
 * Turns a Content description into a titled card with a list, and refills that list by calling the
 * stored rows function on each refresh. Button presses in the rows are passed on as this segment's
 * own signal, while the buttons beside the title run their given callbacks directly.
 */
#include "staff/OperationsRecordSegment.h"

#include "shell/SectionCard.h"
#include "ui/FlowLayout.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

OperationsRecordSegment::OperationsRecordSegment(Content content, QWidget* parent)
    : OperationsSegment(parent)
    , rows_(std::move(content.rows)) {
    QList<QWidget*> body;
    if (!content.intro.isEmpty())
        body.append(ui::textLabel(content.intro, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    list_ = new RecordRowList(content.title);
    connect(list_, &RecordRowList::buttonPressed, this, &OperationsRecordSegment::buttonPressed);
    body.append(list_);
    // Without a sentence empty_ stays null, and refresh passes that null on.
    if (!content.empty.isEmpty()) {
        empty_ = ui::textLabel(content.empty, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
        body.append(empty_);
    }
    QList<QWidget*> buttons;
    for (Action& action : content.actions) {
        ui::Button* button = ui::outlinedButton(action.label, action.icon);
        connect(button, &QPushButton::clicked, this, std::move(action.run));
        actions_.append(button);
        buttons.append(button);
    }
    section_ = new SectionCard(content.title, ui::columnOf(body, 14),
                               buttons.isEmpty() ? nullptr : ui::flowOf(buttons, 12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section_);
}

// rows_ has to hold a function: calling an empty one throws std::bad_function_call.
void OperationsRecordSegment::refresh(const VelmoraStore& store) {
    showRowsOrSentence(list_, empty_, rows_(store));
}
