#pragma once
#include "Errors.h"

#include <QList>
#include <QPoint>
#include <QString>

// Every message box and confirmation goes through this seam. Screens use the QMessageBox
// implementation; tests use a scripted one that records the texts and gives the answers.
class Dialogs
{
public:
    enum class Kind { Warning, Error, Information, Confirmation };
    enum Button { Yes = 1, No = 2, Ok = 4, Cancel = 8, Abort = 16, Retry = 32, Ignore = 64, All = 128 };
    struct ButtonSpec {
        Button button;
        QString caption;
    };

    virtual ~Dialogs() = default;
    // A plain message with an OK button.
    virtual void message(const QString& text) = 0;
    // The standard error box.
    virtual void error(const QString& text) = 0;
    // What stopped a screen's work, in the standard error box: every screen shows a failure so.
    void failure(const PresvoError& e) { error(e.text()); }
    // A modal dialog with the listed buttons and captions; returns the button pressed.
    virtual Button askWithButtons(const QString& text, Kind kind, const QList<ButtonSpec>& buttons,
                                  Button defaultButton) = 0;
    // The platform's folder dialog on a starting folder (a new folder may be made in it); the
    // folder chosen, or empty when the dialog was cancelled.
    virtual QString chooseFolder(const QString& start)
    {
        (void)start;
        return {};
    }
};
