/*
 * Resets a shown view's page stack; without a stack, nothing happens.
 */
#include "shell/RouterHandOver.h"

#include "ui/PageStack.h"

void replaceWithFreshRouter(QWidget* from) {
    ui::PageStack* stack = ui::PageStack::of(from);
    if (stack && ui::PageStack::isShown(from))
        stack->replaceWithRootPage();
}
