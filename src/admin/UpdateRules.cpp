#include "UpdateRules.h"

#include "common/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <sodium.h>

namespace
{
// The Ed25519ph state fed with the whole file; false when it cannot be read.
bool hashFile(const QString& file, crypto_sign_state& state)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    crypto_sign_init(&state);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 n; (n = f.read(block.data(), block.size())) > 0;)
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                           static_cast<unsigned long long>(n));
    return f.error() == QFile::NoError;
}
} // namespace

QString VersionOrderText(const QString& version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4) return {};
    parts[3] = parts[3].trimmed();
    QString out;
    for (const QString& p : parts) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
        if (!digits.match(p).hasMatch()) return {};
        out += QStringLiteral("%1").arg(p.toInt(), 3, 10, QLatin1Char('0'));
    }
    return out;
}

bool IsNewerVersion(const QString& remote, const QString& installed)
{
    const QString r = VersionOrderText(remote);
    const QString i = VersionOrderText(installed);
    return !r.isEmpty() && !i.isEmpty() && r > i;
}

QByteArray KeyFromText(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})+$"));
    if (hex.match(QString::fromLatin1(t)).hasMatch()) return QByteArray::fromHex(t);
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString SignFile(const QString& file, const QByteArray& secretKey)
{
    if (!SodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    crypto_sign_state state;
    if (!hashFile(file, state)) return {};
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&state, sig, nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64());
}

bool VerifyFileSignature(const QString& file, const QString& signature, const QByteArray& publicKey)
{
    if (!SodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QByteArray sig = QByteArray::fromBase64(signature.trimmed().toLatin1());
    if (sig.size() != crypto_sign_BYTES) return false;
    crypto_sign_state state;
    if (!hashFile(file, state)) return false;
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(sig.data()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

namespace
{
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

QString InstallFiles(const QList<QPair<QString, QString>>& sourceAndTarget)
{
    QStringList temps;
    const auto removeTemps = [&temps] {
        for (const QString& t : temps)
            QFile::remove(t);
    };
    for (const auto& [source, target] : sourceAndTarget) {
        const QFileInfo t(target);
        if (t.exists() && !t.isFile()) {
            removeTemps();
            return QStringLiteral("無法更新檔案：") + target;
        }
        const QString temp = t.dir().filePath(QStringLiteral(".") + t.fileName() + QStringLiteral(".new"));
        QFile::remove(temp);
        if (!QFile::copy(source, temp)) {
            removeTemps();
            return QStringLiteral("無法複製檔案：") + source;
        }
        QFile::setPermissions(temp, QFile(source).permissions());
        temps << temp;
    }
    // The installed files step aside first, so that a failure can put every one of them back.
    QList<QPair<QString, QString>> asideFiles; // target, its copy aside
    const auto putBack = [&asideFiles] {
        for (const auto& [target, aside] : asideFiles)
            renameOver(aside, target);
    };
    for (const auto& [source, target] : sourceAndTarget) {
        if (!QFileInfo::exists(target)) continue;
        const QString aside = target + QStringLiteral(".old");
        if (!renameOver(target, aside)) {
            putBack();
            removeTemps();
            return QStringLiteral("無法更新檔案：") + target;
        }
        asideFiles << qMakePair(target, aside);
    }
    for (int i = 0; i < sourceAndTarget.size(); ++i)
        if (!renameOver(temps[i], sourceAndTarget[i].second)) {
            for (int k = 0; k < i; ++k)
                QFile::remove(sourceAndTarget[k].second);
            putBack();
            removeTemps();
            return QStringLiteral("無法更新檔案：") + sourceAndTarget[i].second;
        }
    for (const auto& [target, aside] : asideFiles)
        QFile::remove(aside);
    return {};
}

QString InstalledName(const QString& entryName)
{
    const QString lower = entryName.toLower();
    if (lower == QLatin1String("presvo.exe") || lower == QLatin1String("presvo"))
        return QStringLiteral("Presvo");
    if (lower == QLatin1String("hastrel.exe") || lower == QLatin1String("hastrel"))
        return QStringLiteral("Hastrel");
    return entryName;
}

CopierOutcome RunInstallCopier(const QString& programFolder, const QString& unpackFolder)
{
    CopierOutcome out;
    const QString unpack = QDir::cleanPath(unpackFolder);
    if (!QFileInfo(unpack).isDir()) {
        out.message = QDir::toNativeSeparators(unpack) + QStringLiteral("來源目錄不存在") + programFolder;
        return out;
    }
    QDir().mkpath(programFolder);
    QList<QPair<QString, QString>> files;
    const QFileInfoList entries = QDir(unpack).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        const QString name = InstalledName(e.fileName());
        files << qMakePair(e.filePath(), QDir(programFolder).filePath(name));
        out.installed << name;
    }
    // The program being replaced is the one to start again, new or (after a failure) as it was.
    out.startProgram = true;
    if (const QString error = InstallFiles(files); !error.isEmpty()) {
        out.message = error;
        out.installed.clear();
        return out; // the unpack folder stays for another attempt
    }
    for (const QFileInfo& e : entries)
        QFile::remove(e.filePath());
    QDir().rmdir(unpack); // only when now empty: a sub-folder stays behind
    return out;
}
