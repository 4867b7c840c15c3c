#pragma once
#include <QString>
#include <QStringList>

// An INI file in UTF-8: sections in brackets, "key=value" lines, section and key names compared
// without regard to case. A write changes only its own line; every other line (comments,
// damaged lines, unknown keys) is kept as it was.
class IniFile
{
public:
    explicit IniFile(QString path);

    // Absent key: the default. Present with an empty value: emptyValue. Otherwise the value.
    QString read(const QString& section, const QString& key, const QString& emptyValue,
                 const QString& defaultValue) const;
    bool contains(const QString& section, const QString& key) const;
    // Creates the file and the section when missing. Returns false when the file cannot be written.
    bool write(const QString& section, const QString& key, const QString& value);

    const QString& path() const { return path_; }

private:
    QStringList load() const;
    // Index of the key's line, or -1; sectionEnd gets the index after the section's last key line
    // (or -1 when the section is missing).
    int find(const QStringList& lines, const QString& section, const QString& key, int* sectionEnd) const;

    QString path_;
};

// The station settings file "Presvo.ini" in the program folder.
QString ReadIni(const QString& section, const QString& key, const QString& emptyValue = QString(),
                const QString& defaultValue = QString());
bool WriteIni(const QString& section, const QString& key, const QString& value);

// The platform's text-to-Boolean conversion: "True"/"False" in any case, or a number (0 false).
// ok is false for any other text.
bool TextToBool(const QString& text, bool* ok = nullptr);
inline QString BoolToText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Administration password ("system pass"): Argon2id hash text. The Base64 form of earlier
// editions is hashed where it stands at the first start of this version (KeepAdminPassword) and
// never matches as it is.
QString HashAdminPassword(const QString& password);
bool AdminPasswordMatches(const QString& typed, const QString& stored);
// The earlier editions' Base64 password of a user-owned installation, replaced by its hash; the
// error text, empty when done or nothing was to do.
QString KeepAdminPassword();
// Where the administration password's hash is kept: in a packaged installation a file of root's
// beside the settings ("admin-password", group presvo, 0640: stations read it, only root writes
// it, and no member can blank it), else "system pass" of the settings file.
QString StoredAdminPasswordHash();
// What StoredAdminPasswordHash gives for a packaged installation's password file it may not
// believe: no typed password matches it (root sets the password again).
extern const QString kRefusedPasswordHash;
// Stores the hash (empty: no password); the error text, empty when done.
QString StoreAdminPasswordHash(const QString& hash);
