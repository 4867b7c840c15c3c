/*
 * Turns a secret into Argon2id text and checks a secret against such text; when libsodium cannot
 * start, no hash is made and nothing matches.
 */
#include "PasswordHash.h"

#include <sodium.h>

bool SodiumReady()
{
    // sodium_init returns 1 when already started, which is success too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString HashPassword(const QString& secret)
{
    if (!SodiumReady()) return {};
    const QByteArray pw = secret.toUtf8();
    // The text carries its own salt and limits, so checking needs nothing else.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool PasswordMatchesHash(const QString& secret, const QString& hash)
{
    if (!SodiumReady() || hash.isEmpty()) return false;
    const QByteArray pw = secret.toUtf8();
    return crypto_pwhash_str_verify(hash.toLatin1().constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}
