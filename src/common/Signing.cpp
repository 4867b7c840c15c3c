/*
 * Makes, reads and uses Ed25519 keys through libsodium, with keys and signatures exchanged as
 * text. Key text goes through KeyFromText to raw bytes, and the functions that use a key check its
 * length before libsodium sees it. Signing and verifying share hashBytes, so both work on the same
 * pre-hashed form. Each function that calls libsodium asks SodiumReady first.
 */
#include "Signing.h"
#include "platform/System.h"

#include "Files.h"
#include "PasswordHash.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sodium.h>

QByteArray KeyFromText(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})+$"));
    // Hex is tried first because hex digits are also Base64 characters: the 64 digits of a 32-byte
    // key would otherwise decode without error to 48 wrong bytes. The length is left to the
    // callers to check.
    if (hex.match(QString::fromLatin1(t)).hasMatch()) return QByteArray::fromHex(t);
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// The public key is handed out only after the secret key is on disk; on an error *publicKey is
// left untouched.
QString WriteSigningKeyPair(const QString& secretKeyFile, QString* publicKey)
{
    if (!SodiumReady()) return QStringLiteral("libsodium could not be started.");
    if (QFileInfo::exists(secretKeyFile)) return QStringLiteral("The file exists already: ") + secretKeyFile;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    QFile f(secretKeyFile);
    const QByteArray text = QByteArray(reinterpret_cast<const char*>(sk), sizeof sk).toBase64() + '\n';
    // The raw key is wiped from the stack array as soon as its text form is made.
    sodium_memzero(sk, sizeof sk);
    // Flushed with its folder: a secret key that a power cut took back would leave the public key
    // already handed out without its signer.
    const bool written =
        f.open(QIODevice::NewOnly | QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner) &&
        f.write(text) == text.size() && f.flush() && sys::SyncFile(f.handle());
    f.close();
    if (!written || !FlushFolder(QFileInfo(secretKeyFile).absolutePath())) {
        f.remove();
        return QStringLiteral("The secret key file could not be written: ") + secretKeyFile;
    }
    *publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    return {};
}

namespace
{
// Starts the multi-part form, which signs a SHA-512 hash of the data. Its signatures do not verify
// with libsodium's one-shot crypto_sign functions, so both sides must keep to this helper.
void hashBytes(const QByteArray& bytes, crypto_sign_state& state)
{
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
}
} // namespace

QString SignBytes(const QByteArray& bytes, const QByteArray& secretKey)
{
    if (!SodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    crypto_sign_state state;
    hashBytes(bytes, state);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&state, sig, nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64());
}

bool VerifyBytesSignature(const QByteArray& bytes, const QString& signature, const QByteArray& publicKey)
{
    if (!SodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QByteArray sig = QByteArray::fromBase64(signature.trimmed().toLatin1());
    // The decoding above skips characters that are not Base64, so this length check is what stops
    // a damaged text before libsodium reads a full signature from the buffer.
    if (sig.size() != crypto_sign_BYTES) return false;
    crypto_sign_state state;
    hashBytes(bytes, state);
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(sig.data()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QString SignFile(const QString& file, const QByteArray& secretKey)
{
    QFile f(file);
    // The whole file is read into memory and signed as SignBytes would, so VerifyBytesSignature
    // over the same contents accepts the result.
    return f.open(QIODevice::ReadOnly) ? SignBytes(f.readAll(), secretKey) : QString();
}

QByteArray PublicKeyOf(const QByteArray& secretKey)
{
    if (!SodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    // A libsodium secret key carries its public key in its second half, which is copied out here.
    crypto_sign_ed25519_sk_to_pk(pk, reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QByteArray(reinterpret_cast<const char*>(pk), sizeof pk);
}

QByteArray ReadSecretKeyFile(const QString& file)
{
    QFile f(file);
    // The limit of 4096 bytes is ample: a 64-byte key takes 88 characters as Base64 or 128 as hex.
    const QByteArray key =
        f.open(QIODevice::ReadOnly) ? KeyFromText(QString::fromLatin1(f.read(4096))) : QByteArray();
    // A public key file decodes as well, but to 32 bytes, and so gives an empty result.
    return key.size() == crypto_sign_SECRETKEYBYTES ? key : QByteArray();
}
