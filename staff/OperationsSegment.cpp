/*
 * Builds the console's bordered card without a parent, so callers must own it.
 */
#include "staff/OperationsSegment.h"

#include "ui/Theme.h"

ui::GradientFrame* neutralCard() {
    auto* card = new ui::GradientFrame({ui::palette::neutralCard});
    card->setRadius(18);
    card->setBorder(ui::palette::cardBorder);
    return card;
}
