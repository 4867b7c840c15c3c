#pragma once
// The one error type the rules throw: a text for the user. The database's (DbError), a text that
// is not a date or a number (ConvertError) and a program file without its version (VersionError)
// derive from it, so a screen that shows whatever failed catches PresvoError once and shows it
// through the dialogs seam (Dialogs::failure). Rules that refuse an input still return their
// outcome or message where they do; an exception is for what stops the work.
#include <QString>
#include <stdexcept>

class PresvoError : public std::runtime_error
{
public:
    explicit PresvoError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};
