#include "IniFile.h"
#include "AppState.h"
#include "Changes.h"
#include "Files.h"
#include "PasswordHash.h"
#include "Settings.h"
#include "platform/System.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QStringList IniFile::load() const
{
    QFile f(path_);
    // A file that cannot be opened counts as empty, which is how write comes to create a missing
    // one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    // With the mark left in place, a section header on the first line would not start with "[" and
    // would be missed.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The final line break yields an empty last element. Dropping it keeps write, which ends the
    // file with a break, from adding a blank line each time.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Expects a trimmed line; whatever follows the first "]" is ignored, so "[ Main ] x" names the
// section "Main".
static bool isSectionLine(const QString& trimmed, QString* name)
{
    if (!trimmed.startsWith(QLatin1Char('['))) return false;
    const int close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

// The first matching key wins. For the lines "[A]", "x=1", "", "[B]", looking for y in A returns
// -1 with sectionEnd 2, so write inserts y directly below x=1 and above the blank line. A section
// without keys gets the index after its header.
int IniFile::find(const QStringList& lines, const QString& section, const QString& key, int* sectionEnd) const
{
    const QString wantSection = section.trimmed();
    const QString wantKey = key.trimmed();
    bool inSection = false;
    int found = -1;
    *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        QString name;
        if (isSectionLine(t, &name)) {
            inSection = name.compare(wantSection, Qt::CaseInsensitive) == 0;
            if (inSection && *sectionEnd < 0) *sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0) continue; // a damaged line is kept but means nothing
        *sectionEnd = i + 1;
        if (found < 0 && t.left(eq).trimmed().compare(wantKey, Qt::CaseInsensitive) == 0) found = i;
    }
    return found;
}

QString IniFile::read(const QString& section, const QString& key, const QString& emptyValue,
                      const QString& defaultValue) const
{
    const QStringList lines = load();
    int end = -1;
    const int at = find(lines, section, key, &end);
    if (at < 0) return defaultValue;
    const QString t = lines[at].trimmed();
    // Only the first "=" separates, so "k=a=b" has the value "a=b".
    const QString value = t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
    return value.isEmpty() ? emptyValue : value;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    int end = -1;
    return find(load(), section, key, &end) >= 0;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would write further lines (keys of its own choosing).
    for (const QString& text : {section, key, value})
        if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) return false;
    QStringList lines = load();
    int end = -1;
    const int at = find(lines, section, key, &end);
    const QString line = key + QLatin1Char('=') + value;
    if (at >= 0) {
        lines[at] = line;
    } else if (end >= 0) {
        lines.insert(end, line);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(line);
    }
    const QByteArray bytes = (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
    // Written whole under a temporary name and put in place, so a crash or a power cut leaves the
    // old file or the new one, never a mix; never written in place. The new file keeps the old
    // one's owner, group and mode (a station started as root leaves the clerks' file theirs).
    const sys::FileStatus before = sys::StatusOf(path_, true);
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (before.exists && sys::IsRoot() &&
        (!sys::SetOwner(f.handle(), before.user, before.group) || !sys::SetMode(f.handle(), before.mode)))
        return false;
    f.write(bytes);
    return CommitDurably(f);
}

QString ReadIni(const QString& section, const QString& key, const QString& emptyValue,
                const QString& defaultValue)
{
    return ReadSetting(section, key, emptyValue, defaultValue);
}

bool WriteIni(const QString& section, const QString& key, const QString& value)
{
    if (!WriteSetting(section, key, value)) return false;
    AnnounceChange({QStringLiteral("settings"), QString(), {}});
    return true;
}

bool TextToBool(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    bool good = true;
    bool result = false;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        result = true;
    } else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        result = false;
    } else {
        // "0.0" gives false and "2" gives true; text that is no number, the empty one included,
        // gives false with ok set to false.
        const double n = t.toDouble(&good);
        result = good && n != 0;
    }
    if (ok) *ok = good;
    return result;
}

QString HashAdminPassword(const QString& password)
{
    return HashPassword(password);
}

bool AdminPasswordMatches(const QString& typed, const QString& stored)
{
    // Only a hash: the Base64 form of earlier editions is hashed once where it is (KeepAdminPassword)
    // and never believed as it stands, for a clerk can write it.
    return stored.startsWith(QLatin1String("$argon2")) && PasswordMatchesHash(typed, stored);
}

QString KeepAdminPassword()
{
    if (appState().packaged()) return {}; // the package's script hashed it on its move
    const QString stored = ReadIni(QStringLiteral("Base"), QStringLiteral("system pass"));
    if (stored.isEmpty() || stored.startsWith(QLatin1String("$argon2"))) return {};
    QByteArray text = stored.toLatin1();
    text.replace("\r", "").replace("\n", "");
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return {};
    const QString hash = HashAdminPassword(QString::fromUtf8(*decoded));
    if (hash.isEmpty()) return QStringLiteral("系統管理密碼無法雜湊");
    return StoreAdminPasswordHash(hash);
}

const QString kRefusedPasswordHash = QStringLiteral("!");

namespace
{
QString adminPasswordFile()
{
    return appState().SettingsFolder + QStringLiteral("admin-password");
}
} // namespace

QString StoredAdminPasswordHash()
{
    if (!appState().packaged()) return ReadIni(QStringLiteral("Base"), QStringLiteral("system pass"));
    // Believed only from a plain file of root's that nobody else may write, and only as a hash:
    // anything else (the Base64 form of earlier editions, a file a clerk could have written) lets
    // no password in until root sets it again.
    const sys::FileStatus st = sys::StatusOf(adminPasswordFile());
    if (!st.exists) return {};
    QFile f(adminPasswordFile());
    const QString stored =
        f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readLine(4096)).trimmed() : QString();
    const bool trusted = st.regular && st.user == appState().MachineSettingsOwner && (st.mode & 022) == 0;
    if (stored.isEmpty() && trusted) return {};
    return trusted && stored.startsWith(QLatin1String("$argon2")) ? stored : kRefusedPasswordHash;
}

QString StoreAdminPasswordHash(const QString& hash)
{
    if (!appState().packaged())
        return WriteIni(QStringLiteral("Base"), QStringLiteral("system pass"), hash)
                   ? QString()
                   : QStringLiteral("設定檔無法寫入：") + appState().settingsPath();
    // Replaced whole, created with its final owner and mode.
    QSaveFile f(adminPasswordFile());
    const unsigned presvo = sys::GroupNamed("presvo").value_or(0);
    const QByteArray line = hash.toUtf8() + '\n';
    const bool written = OpenPrivate(f) && sys::SetOwner(f.handle(), 0, presvo) &&
                         sys::SetMode(f.handle(), 0640) && f.write(line) == line.size() && CommitDurably(f);
    if (!written)
        return QStringLiteral("系統管理密碼只能由 root 設定（請以 sudo 執行）：") + adminPasswordFile();
    return {};
}
