#include "staff/OperationsRecordSegment.h"

#include "shell/SectionCard.h"
#include "ui/FlowLayout.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

OperationsRecordSegment::OperationsRecordSegment(Spec spec, QWidget* parent)
    : OperationsSegment(parent)
    , rows_(std::move(spec.rows)) {
    QList<QWidget*> body;
    if (!spec.intro.isEmpty())
        body.append(ui::textLabel(spec.intro, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    list_ = new RecordRowList(spec.title);
    connect(list_, &RecordRowList::buttonPressed, this, &OperationsRecordSegment::buttonPressed);
    body.append(list_);
    if (!spec.empty.isEmpty()) {
        empty_ = ui::textLabel(spec.empty, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
        body.append(empty_);
    }
    QList<QWidget*> buttons;
    for (Action& action : spec.actions) {
        ui::Button* button = ui::outlinedButton(action.label, action.icon);
        connect(button, &QPushButton::clicked, this, std::move(action.run));
        actions_.append(button);
        buttons.append(button);
    }
    section_ = new SectionCard(spec.title, ui::columnOf(body, 14),
                               buttons.isEmpty() ? nullptr : ui::flowOf(buttons, 12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section_);
}

void OperationsRecordSegment::refresh(const VelmoraStore& store) {
    QList<RecordRow> rows = rows_(store);
    const bool empty = rows.isEmpty();
    list_->setRows(std::move(rows));
    list_->setVisible(!empty);
    if (empty_)
        empty_->setVisible(empty);
}
