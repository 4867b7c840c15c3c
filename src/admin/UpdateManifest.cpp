/*
 * Writes, reads and checks the text that lists an update package's files. ReadSignedManifest is
 * the way in for received bytes: it checks the key, then the signature over the raw bytes, and
 * only then parses the text and applies the name and version rules. ManifestText writes the form
 * that ParseManifest reads, so a change to one needs the same change in the other. FileSha256
 * gives a digest in the raw form that the entries hold.
 */
#include "UpdateManifest.h"

#include "admin/UpdateRules.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <sodium.h>

namespace
{
const QByteArray kHeading = "Presvo update manifest 1";
} // namespace

QString ManifestEntryName()
{
    return QStringLiteral("UpdateManifest.txt");
}

QString SignatureNameOf(const QString& name)
{
    return name + QStringLiteral(".sig");
}

const ManifestFile* UpdateManifest::find(const QString& name) const
{
    // Compares the name as the manifest spells it, case included, not its installed form. The
    // pointer leads into `files` and holds only while that list is unchanged.
    for (const ManifestFile& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

QByteArray ManifestText(const UpdateManifest& manifest)
{
    QByteArray out = kHeading + "\nversion " + manifest.version.toUtf8() + '\n';
    // Nothing is checked here: a name with a space would be written, and then refused by the
    // parser. toHex() gives the lower-case digits the parser's pattern demands.
    for (const ManifestFile& f : manifest.files)
        out += f.name.toUtf8() + ' ' + QByteArray::number(f.size) + ' ' + f.sha256.toHex() + '\n';
    return out;
}

bool IsKnownPackageFile(const QString& installedName, const QString& baseName)
{
    // An empty base name adds nothing to the fixed names, so it cannot match an empty installed
    // name.
    return installedName == QLatin1String("Presvo") || installedName == QLatin1String("Hastrel") ||
           installedName == QLatin1String("SampleQuendra.mdb") || installedName == FaceModuleName() ||
           (!baseName.isEmpty() && installedName == baseName);
}

std::optional<UpdateManifest> ParseManifest(const QByteArray& text, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        *reason = why;
        return std::nullopt;
    };
    if (text.size() > kMaxManifestBytes) return refuse(QStringLiteral("清單過大"));
    QList<QByteArray> lines = text.split('\n');
    // A closing line feed leaves one empty piece after the split. Just that one is dropped; a
    // further blank line fails the file pattern.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < 2 || lines[0] != kHeading) return refuse(QStringLiteral("不是更新檔案清單"));
    UpdateManifest m;
    // "version " is eight characters long. The trimmed comparison refuses extra spaces around the
    // number, as in a line with two spaces after "version".
    if (!lines[1].startsWith("version ") ||
        VersionOrderText(QString::fromLatin1(lines[1].mid(8))).isEmpty() ||
        lines[1].mid(8).trimmed() != lines[1].mid(8))
        return refuse(QStringLiteral("版本不是四個數字"));
    m.version = QString::fromLatin1(lines[1].mid(8));
    // Ten digits always fit a qint64, so the conversion below cannot overflow, and the size cap of
    // 1073741824 has ten digits itself. A slash or space in a name does not match.
    static const QRegularExpression line(
        QStringLiteral("^([A-Za-z0-9._-]{1,64}) ([0-9]{1,10}) ([0-9a-f]{64})$"));
    QSet<QString> seen;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(lines[i]));
        // Lines are counted from 1 for the user: the first file line has index 2 and is reported
        // as 3.
        if (!match.hasMatch()) return refuse(QStringLiteral("第 %1 行格式不符").arg(i + 1));
        ManifestFile f{match.captured(1), match.captured(2).toLongLong(),
                       QByteArray::fromHex(match.captured(3).toLatin1())};
        // Duplicates are judged by the lower-cased installed name, so two entries that would land
        // on the same file are refused even when spelled differently.
        const QString installed = InstalledName(f.name).toLower();
        if (seen.contains(installed)) return refuse(QStringLiteral("重複的檔案 ") + f.name);
        if (f.size > kMaxPackageFileBytes) return refuse(QStringLiteral("檔案過大 ") + f.name);
        // Tested before the entry is added: the 32nd is accepted, the 33rd refused.
        if (m.files.size() >= kMaxPackageEntries) return refuse(QStringLiteral("檔案過多"));
        seen.insert(installed);
        m.files << f;
    }
    return m;
}

QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty file still has a 32-byte digest, so an empty result can only mean a failed open or
    // read.
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return {};
    return hash.result();
}

QString CheckManifestVersion(const UpdateManifest& manifest, const PackageCheck& check)
{
    // An empty version in `check` switches off its own rule, not the other one.
    if (!check.installedVersion.isEmpty() && !IsNewerVersion(manifest.version, check.installedVersion))
        return QStringLiteral("更新檔案的版本 %1 不比使用中的版本 %2 新，程式未更新。")
            .arg(manifest.version, check.installedVersion.trimmed());
    if (!check.publishedVersion.isEmpty() &&
        VersionOrderText(manifest.version) != VersionOrderText(check.publishedVersion))
        return QStringLiteral("更新檔案的版本 %1 與網站公布的版本 %2 不符，程式未更新。")
            .arg(manifest.version, check.publishedVersion.trimmed());
    return {};
}

QString ReadSignedManifest(const QByteArray& text, const QByteArray& signature, const PackageCheck& check,
                           UpdateManifest* manifest)
{
    const QByteArray key = KeyFromText(check.publisherKey);
    // A missing or malformed key refuses the package instead of skipping the signature check.
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("未設定發行者公鑰 (PublisherKey)，無法檢查更新檔案，程式未更新。");
    if (!VerifyBytesSignature(text, QString::fromLatin1(signature), key))
        return QStringLiteral("更新檔案清單的簽章不符，檔案可能遭到竄改，程式未更新。");
    QString reason;
    const std::optional<UpdateManifest> m = ParseManifest(text, &reason);
    if (!m) return QStringLiteral("更新檔案清單無法讀取，程式未更新：") + reason;
    // One foreign name refuses the whole package, not just that file.
    for (const ManifestFile& f : m->files)
        if (!IsKnownPackageFile(InstalledName(f.name), check.baseName))
            return QStringLiteral("更新檔案清單含有不屬於本程式的檔案，程式未更新：") + f.name;
    // The caller's manifest is assigned after this last check, so a refusal leaves it as it was.
    if (const QString refused = CheckManifestVersion(*m, check); !refused.isEmpty()) return refused;
    *manifest = *m;
    return {};
}
