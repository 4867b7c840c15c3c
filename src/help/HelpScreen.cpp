/*
 * Shows the help of one screen in a modal dialog: a system text that only manager mode may edit,
 * and notes that can always be edited. ShowHelp() puts the topic into the application state, and
 * activate() reads it from there, loads both texts and places the editors, so it must run before
 * exec(). The changed_ flag links the editors, the save methods and reject().
 */
#include "HelpScreen.h"

#include "HelpTexts.h"
#include "common/AppState.h"
#include "common/Confirm.h"
#include "common/FormWidgets.h"

#include <QLabel>
#include <QPlainTextEdit>

HelpScreen::HelpScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Fm_Help"));
    setWindowTitle(QStringLiteral("說明"));
    setModal(true);
    setFixedWidth(720);
    setFixedHeight(720);
    auto* systemLabel = new QLabel(QStringLiteral("系統說明"), this);
    system_ = new QPlainTextEdit(this);
    system_->setObjectName(QStringLiteral("systemText"));
    system_->setAccessibleName(systemLabel->text());
    system_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notesLabel_ = new QLabel(QStringLiteral("自定說明"), this);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("notesText"));
    notes_->setAccessibleName(notesLabel_->text());
    saveSystem_ = NamedButton(QStringLiteral("說明儲存"), "saveSystemButton", this);
    auto* saveNotes = NamedButton(QStringLiteral("自定說明儲存"), "saveNotesButton", this);
    auto* close = NamedButton(QStringLiteral("離開"), "closeButton", this);
    connect(saveSystem_, &QPushButton::clicked, this, &HelpScreen::saveSystemText);
    connect(saveNotes, &QPushButton::clicked, this, &HelpScreen::saveNotes);
    connect(close, &QPushButton::clicked, this, &HelpScreen::reject);
    // Also fires when the program itself sets a text, not only on typing.
    for (QPlainTextEdit* e : {system_, notes_})
        connect(e, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });
    systemLabel->setGeometry(10, 8, 200, 22);
    saveSystem_->setGeometry(400, 4, 140, 28);
    saveNotes->setGeometry(550, 4, 160, 28);
    close->setGeometry(620, 684, 90, 30);
}

void HelpScreen::activate()
{
    helpId_ = appState().HelpScreenName;
    jobScreen_ = appState().HelpJobScreen;
    const HelpTexts h = ReadHelpTexts(helpId_, jobScreen_);
    system_->setPlainText(h.system);
    notes_->setPlainText(h.notes);
    // Without notes the system text takes more of the screen.
    const bool noNotes = h.notes.isEmpty();
    system_->setGeometry(10, 36, 700, noNotes ? 550 : 440);
    notesLabel_->setGeometry(10, (noNotes ? 600 : 490) - 24, 200, 22);
    // Both layouts end above the close button at 684: 600 + 70 = 670 without notes, 490 + 178 =
    // 668 with them.
    notes_->setGeometry(10, noNotes ? 600 : 490, 700, noNotes ? 70 : 178);
    const bool manager = appState().SystemManagerMode;
    saveSystem_->setVisible(manager);
    system_->setReadOnly(!manager);
    // Must come after the setPlainText calls, which set the flag through textChanged.
    changed_ = false;
}

void HelpScreen::saveSystemText()
{
    // Checks the mode again at the time of saving, as activate() only set the button's visibility.
    if (!appState().SystemManagerMode) return;
    SaveSystemHelp(helpId_, jobScreen_, system_->toPlainText());
    changed_ = false;
}

void HelpScreen::saveNotes()
{
    SaveHelpNotes(helpId_, jobScreen_, notes_->toPlainText());
    changed_ = false;
}

// Escape and the window's close box end here as well as the close button, so each way out asks the
// same question.
void HelpScreen::reject()
{
    if (changed_ && !ConfirmChoice(QStringLiteral("資料尚未儲存 是否確定離開 ?"), QStringLiteral("是"),
                                   QStringLiteral("否")))
        return;
    QDialog::reject();
}

// Blocks until the dialog is closed.
void ShowHelp(const QString& helpId, const QString& jobScreen, QWidget* parent)
{
    appState().HelpScreenName = helpId;
    appState().HelpJobScreen = jobScreen;
    HelpScreen help(parent);
    help.activate();
    help.exec();
}
