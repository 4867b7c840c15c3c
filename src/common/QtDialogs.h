#pragma once
#include "Dialogs.h"

class QWidget;

// The screen implementation of the dialogs seam: the one place that shows QMessageBox.
class QtDialogs : public Dialogs
{
public:
    void message(const QString& text) override;
    void error(const QString& text) override;
    Button askWithButtons(const QString& text, Kind kind, const QList<ButtonSpec>& buttons,
                          Button defaultButton) override;
    QString chooseFolder(const QString& start) override;
};
