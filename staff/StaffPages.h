#pragma once

#include <QString>

class QWidget;

// The pages of the staff workspace that the shell and its More tab both show, each made here and nowhere
// else.
//
// A tab page is the content of a scrolling list without the scrolling: the shell scrolls it below the
// workspace banner, and refreshes nothing of it; the page refreshes itself from the store.

// "Students": the consultancy's case list.
QWidget* makeStaffStudentsTab(bool mainAdmin);
// "Ops": the operations console of the signed-in member.
QWidget* makeStaffOperationsTab(const QString& email);
// "Catalogue": the catalogue administration.
QWidget* makeStaffCatalogAdminSection();
