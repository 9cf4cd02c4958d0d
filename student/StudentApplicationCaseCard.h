#pragma once

#include "records/StudentApplicationCase.h"
#include "ui/Theme.h"

// One application case, read only: the university and course with the stage, the deadline, documents
// ready (checklist items exactly "Received" or "Accepted"), offer and visa chips, the status note, the
// timeline of the five statuses and the document checklist.
class StudentApplicationCaseCard : public ui::GradientFrame {
    Q_OBJECT
public:
    explicit StudentApplicationCaseCard(const records::StudentApplicationCase& applicationCase,
                                        QWidget* parent = nullptr);

    // completed + "/" + items + " docs ready".
    static QString documentsReadyText(const records::StudentApplicationCase& applicationCase);
};
