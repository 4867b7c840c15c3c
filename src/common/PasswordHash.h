#pragma once
#include <QString>

// Salted one-way hash (Argon2id) of a secret, as text; empty when hashing failed.
QString HashPassword(const QString& secret);
bool PasswordMatchesHash(const QString& secret, const QString& hash);
