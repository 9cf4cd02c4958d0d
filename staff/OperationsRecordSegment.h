#pragma once

#include "staff/OperationsSegment.h"
#include "staff/RecordRowList.h"
#include "ui/Icon.h"

#include <functional>

class QLabel;
class SectionCard;
namespace ui {
class Button;
}

// A console segment that lists one kind of record in a section card: the actions at the right of its
// title, an optional text above the list, the rows (or a sentence in their place) and their buttons.
class OperationsRecordSegment : public OperationsSegment {
    Q_OBJECT
public:
    struct Action {
        QString label;
        ui::Icon icon;
        std::function<void()> run;
    };
    struct Content {
        QString title;
        // Above the rows; empty: none.
        QString intro;
        // In place of an empty list; empty: none.
        QString empty;
        QList<Action> actions;
        std::function<QList<RecordRow>(const VelmoraStore&)> rows;
    };

    explicit OperationsRecordSegment(Content content, QWidget* parent = nullptr);

    void refresh(const VelmoraStore& store) override;

    SectionCard* section() const { return section_; }
    RecordRowList* list() const { return list_; }
    QLabel* emptyText() const { return empty_; }
    const QList<ui::Button*>& actionButtons() const { return actions_; }

Q_SIGNALS:
    // A row's button, with the record's key.
    void buttonPressed(const QString& key, int action);

private:
    std::function<QList<RecordRow>(const VelmoraStore&)> rows_;
    SectionCard* section_ = nullptr;
    RecordRowList* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<ui::Button*> actions_;
};
