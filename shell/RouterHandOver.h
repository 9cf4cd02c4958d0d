#pragma once

class QWidget;

// Hands the window to a fresh session router: the page stack that holds from is replaced whole by its
// root page, which the root view (app/) makes a new router when it sets the stack up. Screens below the
// root hand over through here and never include the router. A view that is no longer shown hands over
// nothing.
void replaceWithFreshRouter(QWidget* from);
