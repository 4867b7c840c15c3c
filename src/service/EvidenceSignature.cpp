/*
 * Signs a package's manifest with the venue's secret key and checks such a signature from bytes
 * alone. PrepareEvidenceSigner has to run before the manifest is written and SignEvidenceManifest
 * after it, since the signature covers the manifest's exact bytes. Both treat a blank key path as
 * signing switched off. VenueKeysFromText supplies a separate list of keys, which
 * CheckEvidenceSignature does not consult.
 */
#include "EvidenceSignature.h"

#include "common/Files.h"
#include "common/Signing.h"

#include <QCryptographicHash>
#include <QFile>
#include <sodium.h>

namespace
{
QString keyFile(const EvidencePaths& paths)
{
    return PathInside(paths.workFolder, {paths.classNo + kVenueKeySuffix});
}
} // namespace

QString ManifestSignatureFile(const EvidencePaths& paths)
{
    return PathInside(paths.workFolder, {paths.classNo + kManifestSignatureSuffix});
}

QString PrepareEvidenceSigner(const EvidencePaths& paths, const QString& secretKeyFile)
{
    if (secretKeyFile.trimmed().isEmpty()) {
        // An unsigned package carries no key and no signature of an earlier one.
        QFile::remove(keyFile(paths));
        QFile::remove(ManifestSignatureFile(paths));
        return {};
    }
    const QByteArray secret = ReadSecretKeyFile(secretKeyFile);
    if (secret.isEmpty())
        return QStringLiteral("無法讀取單位簽章金鑰檔 (VenueSecretKeyFile)：") + secretKeyFile;
    // The public key is derived from the secret one, so no second setting has to be kept in step
    // with it.
    if (!WritePrivateFileDurably(keyFile(paths), PublicKeyOf(secret).toBase64() + '\n'))
        return QStringLiteral("無法寫入檔案：") + keyFile(paths);
    return {};
}

QString SignEvidenceManifest(const EvidencePaths& paths, const QString& secretKeyFile)
{
    if (secretKeyFile.trimmed().isEmpty()) return {};
    QFile manifest(paths.manifestFile);
    const QByteArray secret = ReadSecretKeyFile(secretKeyFile);
    // A manifest that cannot be opened gives an empty signature and ends in the same error as a
    // failed write.
    const QString signature =
        manifest.open(QIODevice::ReadOnly) ? SignBytes(manifest.readAll(), secret) : QString();
    if (signature.isEmpty() ||
        !WritePrivateFileDurably(ManifestSignatureFile(paths), signature.toLatin1() + '\n'))
        return QStringLiteral("無法簽署檔案清單：") + paths.manifestFile;
    return {};
}

QString KeyFingerprint(const QByteArray& publicKey)
{
    return QString::fromLatin1(publicKey.toBase64()) + QStringLiteral(" (SHA-256 ") +
           QString::fromLatin1(
               QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16)) +
           QLatin1Char(')');
}

SignatureCheck CheckEvidenceSignature(const QByteArray& manifest, const QByteArray& signature,
                                      const QByteArray& keyFile)
{
    SignatureCheck out;
    // Only a package with neither file counts as unsigned, and ok then stays true; signedBy tells
    // it from a signed one. A key without a signature, or the reverse, goes on to the check below.
    if (signature.isEmpty() && keyFile.isEmpty()) {
        out.line = QStringLiteral("unsigned: the package does not say who made it");
        return out;
    }
    const QByteArray key = KeyFromText(QString::fromLatin1(keyFile));
    out.ok = !signature.isEmpty() && VerifyBytesSignature(manifest, QString::fromLatin1(signature), key);
    out.signedBy = out.ok;
    if (out.ok) out.key = key;
    out.line =
        out.ok ? QStringLiteral("signed by the venue key ") + KeyFingerprint(key)
               : QStringLiteral("signature: does not hold for the manifest and the key the package carries");
    return out;
}

QList<QByteArray> VenueKeysFromText(const QByteArray& text, QString* error)
{
    QList<QByteArray> out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Tabs, repeated spaces and a trailing carriage return are normalised here, so the text
        // before the first space is the key and the rest is ignored.
        const QByteArray line = lines[i].simplified();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QByteArray key = KeyFromText(QString::fromLatin1(line.split(' ').first()));
        if (key.size() != crypto_sign_PUBLICKEYBYTES) {
            if (error) *error = QStringLiteral("line %1 of the trusted keys holds no venue key").arg(i + 1);
            return {};
        }
        out << key;
    }
    // On success error is left untouched, so the returned list is what tells the outcome.
    if (out.isEmpty() && error) *error = QStringLiteral("no venue key among the trusted keys");
    return out;
}
