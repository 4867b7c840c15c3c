#pragma once
#include "Dialogs.h"

// Confirmations with their fixed texts, through the dialogs seam. A false result means the user
// declined: the caller cancels its operation without a message.
Dialogs::Button AskWithButtons(const QString& message, Dialogs::Kind kind,
                               const QList<Dialogs::ButtonSpec>& buttons, Dialogs::Button defaultButton);
bool ConfirmChoice(const QString& message, const QString& first, const QString& second);
bool ConfirmDelete();
bool ConfirmDeleteNamed(const QString& name);
