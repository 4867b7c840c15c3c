#pragma once
// The conversion of the working database to the layout of the current template: a checked backup
// first, then a new file built from the template with the station's data carried over table by
// table, checked, and put in place of the working database by one rename. Any failure leaves the
// working database exactly as it was.
#include <QString>
#include <functional>

// The progress of the carry-over: the table label ("資料表：…"), the row label, the bar.
using ConversionProgress = std::function<void(const QString& table, const QString& row, int done, int total)>;

// Converts the embedded working database (the one open as Con1) after backing it up to `backup`.
// Con1 is open again afterwards. Returns the text for the user, empty on success.
QString ConvertWorkingDatabase(const QString& backup, const ConversionProgress& progress = {});

// The key of a 15-character record key (class number and subject code) completed with the start
// of its lesson on the record's date in the old database; unchanged for other keys.
QString CompletedRecordKey(const QString& indexKey, const QString& ioDate, const QString& oldConnection);
