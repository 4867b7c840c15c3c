/*
 * Asks the user through the dialogs of the application state and reduces the answer to yes or no,
 * with every confirmation passing through AskWithButtons().
 */
#include "Confirm.h"
#include "AppState.h"

Dialogs::Button AskWithButtons(const QString& message, Dialogs::Kind kind,
                               const QList<Dialogs::ButtonSpec>& buttons, Dialogs::Button defaultButton)
{
    // Without dialogs the default button is the answer, so each confirmation below comes out as
    // declined.
    if (!appState().dialogs) return defaultButton;
    return appState().dialogs->askWithButtons(message, kind, buttons, defaultButton);
}

// No is the default, so only an explicit choice of the first button confirms.
bool ConfirmChoice(const QString& message, const QString& first, const QString& second)
{
    return AskWithButtons(message, Dialogs::Kind::Confirmation,
                          {{Dialogs::Yes, first}, {Dialogs::No, second}}, Dialogs::No) == Dialogs::Yes;
}

bool ConfirmDelete()
{
    return ConfirmChoice(QStringLiteral("是否確定刪除此筆資料?"), QStringLiteral("刪除"),
                         QStringLiteral("取消"));
}

bool ConfirmDeleteNamed(const QString& name)
{
    return ConfirmChoice(QStringLiteral("刪除這筆 ") + name + QStringLiteral(" ??"), QStringLiteral("刪除"),
                         QStringLiteral("取消"));
}
