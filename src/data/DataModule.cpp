#include "DataModule.h"
#include "Backup.h"
#include "ServerCheckIn.h"
#include "ServerRoles.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Sql.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace DataModule
{

namespace
{
const QString kBase = QStringLiteral("Base");
const QString kCon1 = QStringLiteral("Con1");
const QString kConSample = QStringLiteral("ConSample");

QString versionOf(const QSqlDatabase& db)
{
    return QueryScalarOn(QStringLiteral("select CODE_SEQ from SYS_CODE where CODE_TYPE = ?"), db,
                         {QStringLiteral("DBVersion")})
        .toString();
}

// The template, to compare with: opened beside the working database, which stays open.
void openSampleBeside()
{
    if (QFileInfo::exists(appState().samplePath()) && !ConSample().isOpen())
        database::openSqliteFileReadOnly(kConSample, appState().samplePath(), appState().DatabasePassword);
}

// Layout versions ("2026.12.1") compared part by part as whole numbers; false for a text that is
// not such a version.
bool olderLayout(const QString& version, const QString& than)
{
    const QStringList a = version.split(QLatin1Char('.')), b = than.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        bool okA = true, okB = true;
        const int x = i < a.size() ? a[i].toInt(&okA) : 0, y = i < b.size() ? b[i].toInt(&okB) : 0;
        if (!okA || !okB) return false;
        if (x != y) return x < y;
    }
    return false;
}

// The working database brought to the layout of this program's template at the opening, when
// that can be done in place: an embedded database of this edition (of this version or an earlier one),
// backed up first like the conversion does whenever its layout is to change, then upgraded in
// one transaction that also writes the template's version. An earlier edition's database is
// left as it is for the conversion, which carries its rows into the new layout.
QString upgradeInPlaceWhenItCan(const QString& backupFolder)
{
    openSampleBeside();
    QString version, target;
    try {
        if (!ConSample().isOpen()) return {};
        version = versionOf(Con1());
        target = versionOf(ConSample());
    } catch (const DbError&) {
        return {}; // no version to compare: the version check says so
    }
    // A newer database (of a later program), or one of an earlier edition, is not changed here;
    // nor is a server's of another version, which every station shares: its upgrade is the
    // conversion's, run by whoever may change the server (pg_dump first, then in place).
    // A server that lacks what this program asks for is not recorded into by a login that may not
    // change it (a station's, the administrator's): the server's owner converts it.
    if (database::OnServer(Con1()) && !database::LoginOwnsRecords(Con1()) &&
        database::upgradableInPlace(Con1()) && database::layoutNeedsUpgrade(Con1()))
        return ServerLayoutMessage();
    if (version != target &&
        (!olderLayout(version, target) || !database::upgradableInPlace(Con1()) || database::OnServer(Con1())))
        return {};
    if (version == target && !database::layoutNeedsUpgrade(Con1())) {
        database::createServerFunctions(Con1()); // nothing to change but the server's functions, when older
        return {};
    }
    const QString backup = QDir(backupFolder).filePath(BackupFileName(Now()));
    if (const QString e = BackupWorkingDatabase(backup); !e.isEmpty())
        return QStringLiteral("資料庫結構需要更新，但備份失敗，資料庫未更動：") + e;
    return database::upgradeLayoutInPlace(Con1(), target);
}
} // namespace

QString templateLayoutVersion()
{
    openSampleBeside();
    try {
        return ConSample().isOpen() ? versionOf(ConSample()) : QString();
    } catch (const DbError&) {
        return {};
    }
}

QString defaultDataFolder()
{
    return DefaultDataFolder();
}

QString imageFolder()
{
    // Blanks count as unset, but a path that is set is returned untrimmed.
    const QString img = ReadIni(kBase, QStringLiteral("ImageFileLocationPath"));
    return img.trimmed().isEmpty() ? defaultDataFolder() + QStringLiteral("/查核資料檔案") : img;
}

QString exportFolder(const QString& classNo)
{
    return PathInside(imageFolder(), {QStringLiteral("匯出"), classNo.trimmed()});
}

QString stampProgramVersion(const QString& executablePath)
{
    // checkVersions writes ProgramVersion to the settings, so this has to run before it.
    AppState& s = appState();
    QString error;
    try {
        s.ProgramVersion = FileVersionText(executablePath);
    } catch (const VersionError& e) {
        error = e.text();
        s.ProgramVersion = BuiltVersion();
    }
    s.EditionKind = QStringLiteral("客製版");
    s.VersionText = QStringLiteral(" 版本序號：") + s.ProgramVersion + QStringLiteral(" 更新時間:") +
                    FormatProcessDateTime(QFileInfo(executablePath).lastModified());
    return error;
}

QString create()
{
    database::closeConnection(kCon1);
    // Read only: a normal user may not write into the program folder, and nothing is written beside the
    // template.
    return database::openSqliteFileReadOnly(kConSample, appState().samplePath(), appState().DatabasePassword);
}

QString withWritableTemplate(const std::function<void(const QSqlDatabase&)>& work)
{
    // A name of its own leaves ConSample open meanwhile. The false in the open call keeps a
    // template without a password verifier from being given one.
    const QString name = QStringLiteral("ConSampleWrite");
    const QString error =
        database::openSqliteFile(name, appState().samplePath(), appState().DatabasePassword, false);
    if (error.isEmpty()) work(QSqlDatabase::database(name, false)); // no handle outlives the call
    database::closeConnection(name);
    return error;
}

OpenOutcome openWorkingDatabase()
{
    OpenOutcome out;
    const QString root = defaultDataFolder();
    const QString dbFolder = ReadIni(kBase, QStringLiteral("DataBaseLocationPath"), QString(), root);
    const QStringList folders{
        dbFolder,
        ReadIni(kBase, QStringLiteral("BackupLocationPath"), QString(), root + QStringLiteral("/Backup")),
        ReadIni(kBase, QStringLiteral("存放終身學習資料路徑"), QString(), root + QStringLiteral("/CSV")),
        ReadIni(kBase, QStringLiteral("ImageFileLocationPath"), QString(),
                root + QStringLiteral("/查核資料檔案"))};
    QStringList missing;
    for (const QString& f : folders)
        if (!f.trimmed().isEmpty() && !ForceFolder(f)) missing << f;
    // The data folder holds personal data: its user alone may enter it.
    if (!dbFolder.trimmed().isEmpty() && QFileInfo(dbFolder).isDir())
        QFile::setPermissions(dbFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One message for every folder that could not be made.
    if (!missing.isEmpty())
        out.errors << QStringLiteral("無法建立以下資料夾，請確認權限：\n") + missing.join(QLatin1Char('\n'));

    const QString workPath = QDir(dbFolder).filePath(appState().DatabaseFileName);
    if (!dbFolder.trimmed().isEmpty() && !QFileInfo::exists(workPath) &&
        QFileInfo::exists(appState().samplePath())) {
        // A half-copied file never becomes the database.
        if (!CopyDurablyNew(appState().samplePath(), workPath))
            out.errors << QStringLiteral("無法建立資料庫：") + workPath;
    }

    QString error;
    if (serverMode()) {
        const database::ServerSettings s = serverSettings();
        if (!ConSample().isOpen())
            create(); // the template's system rows may be needed; openServer says so when it cannot be read
        error = database::openServer(kCon1, s, appState().ServerLoginPassword, ConSample(),
                                     appState().samplePath());
    } else {
        error = database::openSqliteFile(kCon1, workPath, appState().DatabasePassword, true);
        if (!error.isEmpty() && error != database::wrongPasswordMessage())
            error = database::WorkingDatabaseMessage(workPath, folders[1], error);
    }
    if (error.isEmpty()) error = upgradeInPlaceWhenItCan(folders[1]);
    // A database left in a layout this program cannot record into is not left open either.
    if (!error.isEmpty() && Con1().isOpen()) database::closeConnection(kCon1);
    if (!error.isEmpty()) out.errors << error;
    out.opened = error.isEmpty();
    return out;
}

VersionOutcome checkVersions(const QString& executablePath)
{
    VersionOutcome out;
    openSampleBeside();
    try {
        if (Con1().isOpen()) out.workingVersion = versionOf(Con1());
        if (ConSample().isOpen()) {
            out.sampleVersion = versionOf(ConSample());
            out.compared = true;
            out.mismatch = out.workingVersion != out.sampleVersion;
        }
    } catch (const DbError&) {
        out.mismatch = out.compared;
    }
    if (out.mismatch) out.message = QStringLiteral("資料庫版本不一致 必須先執行資料庫備份轉換作業");
    if (out.mismatch && database::OnServer(Con1()))
        out.message = olderLayout(out.workingVersion, out.sampleVersion)
                          ? ServerLayoutMessage()
                          : QStringLiteral("伺服器資料庫的版本（%1）比本程式新，請先更新本程式")
                                .arg(out.workingVersion);
    WriteIni(kBase, QStringLiteral("DB Version "), out.workingVersion);
    WriteIni(kBase, QStringLiteral("Presvo.exe Version "), appState().ProgramVersion);
    WriteIni(kBase, QStringLiteral("Presvo.exe DateTime "),
             FormatProcessDateTime(QFileInfo(executablePath).lastModified()));
    return out;
}

bool WorkingDatabaseLocated()
{
    const bool server = TextToBool(
        ReadIni(QStringLiteral("Base"), QStringLiteral("useNetDB"), QString(), QStringLiteral("False")));
    const QString folder = ReadIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), QString(),
                                   defaultDataFolder());
    // Looks for the file without opening it, so true does not promise a usable database; in server
    // mode no file is looked for.
    return server || (!folder.trimmed().isEmpty() &&
                      QFileInfo::exists(QDir(folder).filePath(appState().DatabaseFileName)));
}

database::ServerSettings serverSettings()
{
    database::ServerSettings s;
    s.host = ReadIni(kBase, QStringLiteral("NetDBHost"), QString(), QStringLiteral("localhost"));
    s.ports = ReadIni(kBase, QStringLiteral("NetDBPort"), QString(), QStringLiteral("5432"))
                  .remove(QLatin1Char(' '));
    s.port = s.ports.section(QLatin1Char(','), 0, 0).toInt();
    s.database = ReadIni(kBase, QStringLiteral("NetDBName"), QString(), QStringLiteral("presvo"));
    s.user = ReadIni(kBase, QStringLiteral("NetDBUser"), QString(), QStringLiteral("presvo"));
    s.sslMode = ReadIni(kBase, QStringLiteral("NetDBSslMode")).trimmed();
    s.sslRootCert = ReadIni(kBase, QStringLiteral("NetDBSslRootCert")).trimmed();
    return s;
}

bool serverMode()
{
    return TextToBool(ReadIni(kBase, QStringLiteral("useNetDB"), QString(), QStringLiteral("False")));
}

bool serverReachable()
{
    // Reachable for the desk means writable: a server that answers read-only (a standby, or one
    // set read-only) is away as far as check-ins go, and the desk records into its journal.
    QSqlQuery q(Con1());
    return Con1().isOpen() && q.exec(QStringLiteral("show transaction_read_only")) && q.next() &&
           q.value(0).toString() == QLatin1String("off");
}

bool stationLoginOnly()
{
    return serverMode() && database::IsStationLogin(serverSettings().user);
}

QString openAsAdministrator(const QString& password)
{
    database::ServerSettings s = serverSettings();
    s.user = database::kAdminRole;
    const QString error = database::openServer(kCon1, s, password, ConSample(), appState().samplePath());
    if (error.isEmpty()) return {};
    openAsStation(); // a wrong password leaves the station's own connection
    return error;
}

void openAsStation()
{
    database::closeConnection(kCon1);
    openWorkingDatabase();
}

bool reconnect()
{
    // Repeats the whole start-up opening, folders included; its error texts are dropped and only
    // the result counts.
    database::closeConnection(kCon1);
    return openWorkingDatabase().opened && serverReachable();
}

} // namespace DataModule
