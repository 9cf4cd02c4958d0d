#pragma once

#include <QCoro/QCoroTask>

#include <QString>

class QWidget;

// Asks before an action that cannot be taken back: a dialog titled title with the sentence, a button
// that keeps things as they are and the action's own button (the main one). Completes with true only
// when the action's button was pressed; Escape, a click outside and the keep button give false. A
// destructive action's button is red.
QCoro::Task<bool> confirmAction(QWidget* context, QString title, QString sentence, QString actionText,
                                QString keepText, bool destructive = false);
