/*
 * Pins the names, text forms and positions of three enumerations, then checks the way back from a
 * name to a value. The first test gathers a row for each listed value into one list and compares
 * it with a literal table, so adding, removing or reordering a value shows up there. The second
 * accepts exact names only.
 */
#include "records/LegalDocumentKind.h"
#include "records/SupportAssignmentMode.h"
#include "records/UserRole.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace records;

TEST(Enumerations, NamesAndTextFormsFollowDeclarationOrder) {
    struct Case {
        QString name;
        QString textForm;
        int position;
    };
    QList<Case> actual;
    // The position is the number of rows gathered so far, giving 0 for student and 1 for staff.
    // That works only while this loop runs first on the empty list.
    for (UserRole role : userRoleValues)
        actual.append({name(role), textForm(role), int(actual.size())});
    // Here the position is the enumerator's own number, so the check ties the order of the value
    // list to the declaration.
    for (SupportAssignmentMode mode : supportAssignmentModeValues)
        actual.append({name(mode), textForm(mode), int(mode)});
    for (LegalDocumentKind kind : legalDocumentKindValues)
        actual.append({name(kind), textForm(kind), position(kind)});

    const QList<Case> expected = {
        {"student", "UserRole.student", 0},
        {"staff", "UserRole.staff", 1},
        {"roundRobin", "SupportAssignmentMode.roundRobin", 0},
        {"workloadBased", "SupportAssignmentMode.workloadBased", 1},
        {"privacy", "LegalDocumentKind.privacy", 0},
        {"terms", "LegalDocumentKind.terms", 1},
        {"disclaimer", "LegalDocumentKind.disclaimer", 2},
        {"takedown", "LegalDocumentKind.takedown", 3},
    };
    // This has to stop the test on a mismatch, because the loop below indexes both lists up to the
    // expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].textForm, expected[i].textForm);
        EXPECT_EQ(actual[i].position, expected[i].position) << expected[i].name.toStdString();
    }
}

TEST(Enumerations, ReadBackFromTheirNamesOnly) {
    // A lookup gives a value that can be absent; the checks below rely on it testing false for
    // text that is not a name.
    EXPECT_EQ(supportAssignmentModeFromName("workloadBased"), SupportAssignmentMode::workloadBased);
    EXPECT_EQ(supportAssignmentModeFromName("roundRobin"), SupportAssignmentMode::roundRobin);
    EXPECT_EQ(userRoleFromName("staff"), UserRole::staff);
    EXPECT_EQ(legalDocumentKindFromName("takedown"), LegalDocumentKind::takedown);
    // Text forms, other cases and blanks are not names.
    for (const QString notAName : {"SupportAssignmentMode.roundRobin", "RoundRobin", " roundRobin", ""})
        EXPECT_FALSE(supportAssignmentModeFromName(notAName)) << notAName.toStdString();
    EXPECT_FALSE(userRoleFromName("Staff"));
}
