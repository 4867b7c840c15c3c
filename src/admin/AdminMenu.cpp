/*
 * Puts the administration screens behind one password and opens each as a modal box over the menu.
 * A password box hands its outcome back as the QDialog result, which the callers compare with
 * Accepted. Each screen lives on the stack of the method that opens it: activate() runs first,
 * then exec() holds the method until the screen closes. The update screen can also end the menu
 * and the whole program through its endRequested signal.
 */
#include "AdminMenu.h"

#include "BackupScreen.h"
#include "SettingsEditor.h"
#include "UpdateScreen.h"
#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/ScreenHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

MaskedPasswordDialog::MaskedPasswordDialog(const QString& title, const QString& label, const char* objectName,
                                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QString::fromUtf8(objectName));
    setWindowTitle(title);
    setModal(true);
    auto* caption = new QLabel(label, this);
    password_ = NamedLineEdit("password", this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(caption->text());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(password_);
    // ok() is virtual, so the click runs the override of the box on show: a plain accept here, the
    // password check in PasswordDialog.
    layout->addLayout(OkCancelRow(this, [this] { ok(); }));
}

QString MaskedPasswordDialog::typed() const
{
    return password_->text();
}

PasswordDialog::PasswordDialog(QWidget* parent)
    : MaskedPasswordDialog(QStringLiteral("系統管理密碼"), QStringLiteral("請輸入密碼："), "PasswordDlg",
                           parent)
{
}

void PasswordDialog::ok()
{
    // Read at each press and kept, so that the check and the choice of message go by the same
    // value.
    const QString stored = StoredAdminPasswordHash();
    const bool matches = AdminPasswordMatches(typed(), stored);
    // A wrong password is told, and closes with a plain result: neither accepted nor cancelled.
    if (!matches)
        appState().dialogs->error(stored == kRefusedPasswordHash
                                      ? QStringLiteral("系統管理密碼檔不可信任，請系統管理人員以 sudo Presvo "
                                                       "--set-admin-password 重新設定")
                                      : QStringLiteral("密碼錯誤"));
    // QDialog uses 0 for Rejected and 1 for Accepted, so 2 differs from both; AskAdminPassword
    // takes 0 and 2 alike as a refusal.
    done(matches ? QDialog::Accepted : 2);
}

QString AskDatabaseAdminPassword(QWidget* parent)
{
    MaskedPasswordDialog box(QStringLiteral("資料庫管理密碼"),
                             QStringLiteral("資料庫管理密碼（presvo_admin）："), "DatabaseAdminDlg", parent);
    // An empty password confirmed with OK gives the same empty text as Cancel.
    return box.exec() == QDialog::Accepted ? box.typed() : QString();
}

AdminMenu::AdminMenu(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmSysManager"));
    setWindowTitle(QStringLiteral("系統管理作業"));
    setModal(true);
    auto* settings = NamedButton(QStringLiteral("系統設定"), "settingsButton", this);
    settings->setToolTip(QStringLiteral("權限9才有系統設定權限"));
    auto* backup = NamedButton(QStringLiteral("資料庫備份"), "backupButton", this);
    auto* update = NamedButton(QStringLiteral("版本更新偵測"), "updateButton", this);
    auto* close = NamedButton(QStringLiteral("結束"), "closeButton", this);
    connect(settings, &QPushButton::clicked, this, &AdminMenu::openSettings);
    connect(backup, &QPushButton::clicked, this, &AdminMenu::openBackup);
    connect(update, &QPushButton::clicked, this, &AdminMenu::openUpdate);
    connect(close, &QPushButton::clicked, this, &AdminMenu::reject);
    auto* layout = new QVBoxLayout(this);
    for (QPushButton* b : {settings, backup, update, close}) {
        b->setMinimumHeight(64);
        QFont f = b->font();
        f.setPointSize(16);
        b->setFont(f);
        layout->addWidget(b);
    }
    layout->addStretch();
    RestoreWindowGeometry(this, 0, 0, 980, 710);
}

void AdminMenu::openSettings()
{
    SettingsEditor editor(this);
    editor.activate();
    editor.exec();
}

void AdminMenu::openBackup()
{
    BackupScreen backup(this);
    backup.activate();
    backup.exec();
}

void AdminMenu::openUpdate()
{
    UpdateScreen screen(this);
    connect(&screen, &UpdateScreen::endRequested, this, [this, &screen] {
        // Both modal boxes are ended first; the exit is queued, so it runs from the event loop
        // after this handler has returned.
        screen.accept();
        reject();
        // As on the updater's close request: every window closes and the program ends.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                QApplication::closeAllWindows();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    });
    screen.activate();
    screen.exec();
}

void AdminMenu::reject()
{
    // The close button, Escape and the window's own close all come through here, so each saves the
    // geometry the constructor restores.
    SaveWindowGeometry(this);
    QDialog::reject();
}

bool AskAdminPassword(QWidget* parent)
{
    if (StoredAdminPasswordHash().isEmpty()) return true;
    PasswordDialog password(parent);
    return password.exec() == QDialog::Accepted;
}

bool OpenAdministration(QWidget* parent)
{
    if (!AskAdminPassword(parent)) return false;
    AdminMenu menu(parent);
    menu.exec();
    // True tells that the menu was shown, however it was closed.
    return true;
}
