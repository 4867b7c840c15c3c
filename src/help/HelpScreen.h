#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "說明": the help texts of the screen that opened it (HelpScreenName and the screen part of the
// help key in the application state).
class HelpScreen : public QDialog
{
    Q_OBJECT
public:
    explicit HelpScreen(QWidget* parent = nullptr);
    void activate();
    void saveSystemText();
    void saveNotes();
    void reject() override;

private:
    QString helpId_, jobScreen_;
    bool changed_ = false;
    QLabel* notesLabel_;
    QPlainTextEdit *system_, *notes_;
    QPushButton* saveSystem_;
};

// Sets the help key and shows the help screen modally.
void ShowHelp(const QString& helpId, const QString& jobScreen, QWidget* parent);
