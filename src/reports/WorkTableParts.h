#pragma once
// What the work-table files of the reports share, and nothing else includes.
#include "WorkTable.h"

#include <QChar>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace reports
{
// Every time comparison of the reports is ordinal, on the texts as they stand.
inline bool lt(const QString& a, const QString& b)
{
    return a.compare(b) < 0;
}
inline bool gt(const QString& a, const QString& b)
{
    return a.compare(b) > 0;
}
inline bool ge(const QString& a, const QString& b)
{
    return a.compare(b) >= 0;
}

inline QString v(const QSqlRecord& r, int i)
{
    return r.value(i).toString();
}

// A scores row is found by person, class, date and subject.
inline QString scoreKey(const ScoreRow& s)
{
    return s.id + QChar(0x1f) + s.classKey + QChar(0x1f) + s.date + QChar(0x1f) + s.subject;
}

// The late and early limits of the three periods from their bounds and the tolerance.
void SetLimits(ReportState& st);
} // namespace reports
