/*
 * Runs the command-line jobs that prepare a database server: setting up its roles, and adding or
 * removing a station's login. Both commands open the server through openAsOwner() under one named
 * connection, work on it through setupDb() and leave through finish(), which closes it and gives
 * the exit code. Errors travel as texts, an empty one meaning success.
 */
#include "ServerCommands.h"
#include "platform/System.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/ServerRoles.h"

#include <QSqlDatabase>
#include <QTimeZone>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{
const QString kSetupConnection = QStringLiteral("ConSetup");

// Messages go to stderr, which leaves stdout to the two settings lines of a new station login.
void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The server of the settings file, opened as its login with the password asked; the error text.
QString openAsOwner()
{
    // Static, because initAppState() is given its address and the clock has to outlive this
    // function.
    static SystemClock clock;
    initAppState(defaultProgramFolder(), &clock, nullptr);
    if (!DataModule::serverMode()) return QStringLiteral("未設定伺服器模式（Presvo.ini 的 useNetDB=True）");
    const database::ServerSettings server = DataModule::serverSettings();
    const QString owner = ReadHidden(("資料庫登入 " + server.user.toStdString() + " 的密碼：").c_str());
    DataModule::create();
    return database::openServer(kSetupConnection, server, owner, ConSample(), appState().samplePath());
}

QSqlDatabase setupDb()
{
    // False keeps Qt from opening the connection as a side effect; openAsOwner() has to have
    // opened it.
    return QSqlDatabase::database(kSetupConnection, false);
}

// An older server's layout brought to this program's in one transaction, by its owner.
QString upgradeLayout(QSqlDatabase db)
{
    if (!database::layoutNeedsUpgrade(db)) return {};
    const QString error = database::upgradeLayoutInPlace(db, DataModule::templateLayoutVersion());
    if (error.isEmpty()) say(QStringLiteral("伺服器資料庫的結構已更新為本程式的版本。"));
    return error;
}

// Also called when opening failed, so the connection is closed on each way out.
int finish(const QString& error)
{
    database::closeConnection(kSetupConnection);
    if (error.isEmpty()) return 0;
    say(error);
    return 1;
}
} // namespace

QString ReadHidden(const char* prompt)
{
    std::fputs(prompt, stderr);
    return QString::fromLocal8Bit(sys::ReadLineUnseen());
}

int ServerSetup()
{
    if (const QString error = openAsOwner(); !error.isEmpty()) return finish(error);
    const QString admin = ReadHidden("presvo_admin 的新密碼：");
    // Compared before the layout or the roles are touched, so a typing error changes nothing on
    // the server.
    if (admin != ReadHidden("再輸入一次："))
        return finish(QStringLiteral("兩次輸入的密碼不同，未做任何變更。"));
    database::ServerVenue venue;
    venue.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    venue.classNoLength =
        ReadIni(QStringLiteral("Base"), QStringLiteral("課程編號長度"), QString(), QStringLiteral("11"))
            .toInt();
    // toInt() gives 0 for a text that is no number, so "abc" ends up as 11, as does a negative
    // length.
    if (venue.classNoLength <= 0) venue.classNoLength = 11;
    // The layout comes first, and the roles are set only if it succeeded.
    QString error = upgradeLayout(setupDb());
    if (error.isEmpty()) error = database::SetUpServerRoles(setupDb(), admin, venue);
    if (error.isEmpty())
        say(QStringLiteral(
            "角色已設定。每一站以 Presvo --add-station NN 建立自己的登入（原共用的 presvo_station "
            "已不能登入）。"));
    return finish(error);
}

int StationLoginCommand(bool add, const QString& stationNo)
{
    if (const QString error = openAsOwner(); !error.isEmpty()) return finish(error);
    if (!add) {
        const QString error = database::RemoveStationLogin(setupDb(), stationNo);
        if (error.isEmpty()) say(QStringLiteral("第 %1 站的登入已停用。").arg(stationNo));
        return finish(error);
    }
    const QString password = database::NewStationPassword();
    const QString error = database::AddStationLogin(setupDb(), stationNo, password);
    // The password is printed only after the login exists, so a failed attempt shows none.
    if (!error.isEmpty()) return finish(error);
    std::printf("NetDBUser=%s\nServerLoginPassword=%s\n",
                database::StationLoginName(stationNo).toUtf8().constData(), password.toUtf8().constData());
    say(QStringLiteral("第 %1 站：NetDBUser 寫入該站 Presvo.ini 的 [Base]，ServerLoginPassword 寫入該站 "
                       "deployment.ini 的 [Deployment]。密碼只顯示這一次。")
            .arg(stationNo));
    return finish({});
}
