/*
 * Shows the program's messages, questions and folder choice as modal Qt boxes over the active
 * window. askWithButtons translates its buttons through standard, and translates the clicked one
 * back by the same mapping.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace
{
// Each button needs a standard button of its own, since askWithButtons identifies the clicked one
// by it.
QMessageBox::StandardButton standard(Dialogs::Button b)
{
    switch (b) {
    case Dialogs::Yes:
        return QMessageBox::Yes;
    case Dialogs::No:
        return QMessageBox::No;
    case Dialogs::Ok:
        return QMessageBox::Ok;
    case Dialogs::Cancel:
        return QMessageBox::Cancel;
    case Dialogs::Abort:
        return QMessageBox::Abort;
    case Dialogs::Retry:
        return QMessageBox::Retry;
    case Dialogs::Ignore:
        return QMessageBox::Ignore;
    case Dialogs::All:
        return QMessageBox::YesToAll;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon icon(Dialogs::Kind k)
{
    switch (k) {
    case Dialogs::Kind::Warning:
        return QMessageBox::Warning;
    case Dialogs::Kind::Error:
        return QMessageBox::Critical;
    case Dialogs::Kind::Information:
        return QMessageBox::Information;
    case Dialogs::Kind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void QtDialogs::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void QtDialogs::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

Dialogs::Button QtDialogs::askWithButtons(const QString& text, Kind kind, const QList<ButtonSpec>& buttons,
                                          Button defaultButton)
{
    QMessageBox box(icon(kind), QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (const ButtonSpec& b : buttons) {
        QAbstractButton* button = box.addButton(standard(b.button));
        button->setText(b.caption);
        // The cast holds because addButton creates a QPushButton for a standard button.
        if (b.button == defaultButton) box.setDefaultButton(static_cast<QPushButton*>(button));
    }
    box.exec();
    for (const ButtonSpec& b : buttons)
        if (box.clickedButton() == box.button(standard(b.button))) return b.button;
    // Reached when the clicked button is not in the list, as with an empty list, where Qt adds its
    // own OK. A default of Yes then becomes No, so consent comes only from a click on Yes.
    return defaultButton == Yes ? No : defaultButton;
}

QString QtDialogs::chooseFolder(const QString& start)
{
    // The result is empty when the user cancels.
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(), start);
}
