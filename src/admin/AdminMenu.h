#pragma once
#include <QDialog>

class QLineEdit;

// A masked password box with OK and Cancel.
class MaskedPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    MaskedPasswordDialog(const QString& title, const QString& label, const char* objectName, QWidget* parent);
    QString typed() const;
    virtual void ok() { accept(); }

private:
    QLineEdit* password_;
};

// "系統管理密碼": the administration password. OK accepts only a matching password; a wrong one
// closes the dialog with "密碼錯誤".
class PasswordDialog : public MaskedPasswordDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    void ok() override;
};

// "資料庫管理密碼": the password of the server's administrator login (presvo_admin), for the
// administration screens of a station whose own login may only check in. Empty when cancelled.
QString AskDatabaseAdminPassword(QWidget* parent);

// "系統管理作業": the door to the settings editor and the backup; behind the password.
class AdminMenu : public QDialog
{
    Q_OBJECT
public:
    explicit AdminMenu(QWidget* parent = nullptr);
    void openSettings();
    void openBackup();
    // The version update screen; when it hands over to the install copier the program ends.
    void openUpdate();
    void reject() override;
};

// The password step alone: true without asking when "system pass" is empty.
bool AskAdminPassword(QWidget* parent);
// The password step (none when "system pass" is empty), then the menu, modally. False when the
// password step failed and nothing was shown.
bool OpenAdministration(QWidget* parent);
