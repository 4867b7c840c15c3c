#pragma once
#include <QString>

// libsodium started once for the process; false when it cannot be used.
bool SodiumReady();

// Salted one-way hash (Argon2id) of a secret, as text; empty when hashing failed.
QString HashPassword(const QString& secret);
bool PasswordMatchesHash(const QString& secret, const QString& hash);
