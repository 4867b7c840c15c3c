#pragma once
// Ed25519 signatures (libsodium), one way for every signer of the program: the publisher of the
// updates and the venue of the evidence. Keys are given as Base64 or hex text.
#include <QByteArray>
#include <QString>

// The key bytes of a Base64 or hex text; empty when it is neither.
QByteArray KeyFromText(const QString& text);
// Makes a key pair: the secret key into a new file of its owner alone (refused when the file exists),
// flushed with its folder; the public key as Base64 text. Returns the error text, empty when done.
QString WriteSigningKeyPair(const QString& secretKeyFile, QString* publicKey);
// The secret key of a key file (as WriteSigningKeyPair writes it); empty when unreadable or none.
QByteArray ReadSecretKeyFile(const QString& file);
// The public key that belongs to a secret key; empty on a bad key.
QByteArray PublicKeyOf(const QByteArray& secretKey);
// Ed25519 (pre-hashed, as SignFile) over bytes in memory; empty or false on a bad key.
QString SignBytes(const QByteArray& bytes, const QByteArray& secretKey);
bool VerifyBytesSignature(const QByteArray& bytes, const QString& signature, const QByteArray& publicKey);
// The Base64 signature of a file's bytes; empty when it cannot be read.
QString SignFile(const QString& file, const QByteArray& secretKey);
