#include "Schema.h"

namespace schema
{
namespace
{
using T = ColumnType;

// The row id that starts every table here. The server functions sort by it to find the earliest
// matching record, and copyRows leaves it out. The underscore is needed because auto is a C++
// keyword.
Column auto_()
{
    return {QStringLiteral("RID"), T::AutoNumber, 0};
}
Column text(const char* n, int w = 20)
{
    // Names go through UTF-8 because Booking has Chinese column names, which a Latin-1 conversion
    // would garble.
    return {QString::fromUtf8(n), T::Text, w};
}
// Width 0 means that no limit is declared, so columnWidth() returns 0 for such a column.
Column memo(const char* n)
{
    return {QString::fromUtf8(n), T::Memo, 0};
}
Column integer(const char* n)
{
    return {QString::fromUtf8(n), T::Integer, 0};
}
Column small(const char* n)
{
    return {QString::fromUtf8(n), T::SmallInt, 0};
}
Column yesNo(const char* n)
{
    return {QString::fromUtf8(n), T::Boolean, 0};
}
Index index(const char* n, QStringList cols)
{
    return {QString::fromUtf8(n), std::move(cols), false};
}

// The database itself refuses a second row with the same value. SQLite and PostgreSQL let NULL
// repeat under a plain unique index, but not an empty string, so a row without a value must hold
// NULL.
Index uniqueIndex(const char* n, QStringList cols)
{
    return {QString::fromUtf8(n), std::move(cols), true};
}

// Classes and lessons.
void addClassTables(std::vector<Table>& t)
{
    // Dates, times and TotHours are text, so the database compares and sorts them character by
    // character, not as dates or numbers. Neither index is unique: the database accepts two rows
    // with the same CourseId and Echelon.
    t.push_back({QStringLiteral("Courses"),
                 {auto_(),
                  text("CourseId", 20),
                  text("Echelon", 2),
                  text("Course", 100),
                  text("DateStart", 10),
                  text("DateEnd", 10),
                  text("DateBet", 255),
                  text("TimeStart", 11),
                  text("TimeEnd", 8),
                  text("Place", 60),
                  text("Charge", 60),
                  text("Teacher", 50),
                  text("TeacherId", 10),
                  text("TotHours", 4),
                  text("CNo4", 4),
                  text("CNo2", 2),
                  yesNo("Bookin"),
                  text("SignType", 10),
                  yesNo("Score"),
                  text("Signer", 4),
                  memo("CourseContent")},
                 {index("ix_courses_key", {"CourseId", "Echelon"}),
                  index("ix_courses_dates", {"DateStart", "DateEnd"})}});
    // The index serves a search by INDEX_KEY alone, with DateStart, or with all three columns, but
    // not one by date alone. INDEX_KEY is 25 wide here, in Booking and in PSIO; a key must fit all
    // three.
    t.push_back({QStringLiteral("Course"),
                 {auto_(),
                  text("INDEX_KEY", 25),
                  text("CNo4", 50),
                  text("Subject", 50),
                  text("CNo2", 2),
                  text("DateStart", 10),
                  text("TimeStart", 5),
                  text("TimeEnd", 5),
                  small("Hours"),
                  text("teacher", 10),
                  text("teacherID", 10),
                  text("noonRS", 5),
                  text("noonRE", 5),
                  text("nightRS", 5),
                  text("nightRE", 5),
                  text("R1", 5),
                  text("R2", 5),
                  text("R3", 5),
                  text("CourseNo", 20),
                  text("CR_DATE", 19),
                  memo("CourseContent")},
                 {index("ix_course_key_date", {"INDEX_KEY", "DateStart", "TimeStart"})}});
}

// Registrants of the classes.
void addRegistrantTables(std::vector<Table>& t)
{
    // The server check-in matches a registrant by INDEX_KEY and ID, or by the tail of the ID: for
    // "A123456789", substr(ID, 6, 5) gives "56789", as positions count from 1. Queries must use
    // that same expression for the index on it to help. No index is unique, so one class may hold
    // two rows with the same ID. ix_booking_id serves the lookup of the shown identity, which goes
    // by ID without a class.
    t.push_back({QStringLiteral("Booking"),
                 {auto_(),
                  text("INDEX_KEY", 25),
                  text("ID", 10),
                  text("IDNO", 10),
                  text("CARDID", 10),
                  text("NAME", 30),
                  text("JOBTYPE", 20),
                  text("CR_TYPE", 10),
                  text("CR_DATE", 19),
                  text("SEX", 2),
                  text("BIRTHDAY", 10),
                  text("Address", 50),
                  text("ZIP", 5),
                  text("TEL", 20),
                  text("Mobile", 32),
                  text("eMail", 50),
                  text("LINE", 30),
                  text("DEPT", 50),
                  text("BookingNo", 20),
                  text("CarOrder", 2),
                  text("GHour", 2),
                  text("Score", 5),
                  text("TableOrder", 10),
                  text("VEGE", 10),
                  text("GID", 20),
                  text("GName", 50),
                  text("TITLE", 30),
                  text("Food", 10),
                  text("Book", 10),
                  text("備註", 255),
                  text("生日", 10)},
                 {index("ix_booking_key_id", {"INDEX_KEY", "ID"}),
                  index("ix_booking_key_idno", {"INDEX_KEY", "IDNO"}),
                  // The station finds a registrant by the last five characters of the ID number.
                  index("ix_booking_key_tail", {"INDEX_KEY", "substr(ID, 6, 5)", "ID"}),
                  index("ix_booking_key_card", {"INDEX_KEY", "CARDID"}), index("ix_booking_id", {"ID"})}});
}

// Check-in records and their audit.
void addRecordTables(std::vector<Table>& t)
{
    t.push_back({QStringLiteral("PSIO"),
                 {auto_(), text("INDEX_KEY", 25), text("IDNO", 10), text("IODATE", 7), text("IOTIME", 6),
                  text("IOTYPE", 1), text("IOWay", 2), text("DOOR", 2), text("NET", 1), text("Web", 1),
                  text("NTP", 1), integer("RID2"), text("SEATS", 20),
                  // The identity a station gives a record it kept while the server was away, so a
                  // record sent twice is stored once (empty for the others).
                  text("RecordUid", 40),
                  // What the face check found in the record's photograph (PhotoCheck): the
                  // station's own, like RecordUid, and no column of the agency's files.
                  text("FaceCheck", 1)},
                 {index("ix_psio_idno_date", {"IDNO", "IODATE", "IOTYPE"}),
                  index("ix_psio_key_date", {"INDEX_KEY", "IODATE"}),
                  index("ix_psio_date_type", {"IODATE", "IOTYPE"}),
                  uniqueIndex("ux_psio_record_uid", {"RecordUid"})}});
    // Every change or deletion of a check-in record made by a person; never changed or deleted.
    t.push_back(
        {QStringLiteral("PSIO_Audit"),
         {auto_(), text("AuditTime", 19), text("StationNo", 2), text("Operation", 10), integer("RecordRID"),
          memo("OldValues"), memo("NewValues"),
          // The chain of a class's audit rows: each row's hash covers the previous row's
          // hash of the same class number and its own content (AuditChain).
          text("ClassNo", 20), text("ChainHash", 64)},
         {index("ix_psio_audit_record", {"RecordRID"}), index("ix_psio_audit_chain", {"ClassNo", "RID"})}});
    // What the desk refused (the identity masked as the screens show it, and why), and the
    // records a station kept offline that the server set aside because another station had
    // recorded them first (FirstDoor, FirstTime: that record's station and time).
    t.push_back({QStringLiteral("SwipeRefusal"),
                 {auto_(), text("AtTime", 19), text("DOOR", 2), text("INDEX_KEY", 25), text("IDShown", 20),
                  text("Reason", 255)},
                 {index("ix_refusal_key_time", {"INDEX_KEY", "AtTime"})}});
    t.push_back({QStringLiteral("SetAside"),
                 {auto_(), text("AtTime", 19), text("DOOR", 2), text("INDEX_KEY", 25), text("IDNO", 10),
                  text("IODATE", 7), text("IOTIME", 6), text("IOTYPE", 1), text("FirstDoor", 2),
                  text("FirstTime", 6), text("RecordUid", 40)},
                 {index("ix_setaside_key", {"INDEX_KEY", "IODATE"})}});
    // A class sealed by a send the service took: when, by which station, and where the class's
    // audit trail and records stood then (the highest audit row and record number of the class).
    // Later rows of either are the changes after that send. The newest row is the seal in force.
    t.push_back({QStringLiteral("ClassSeal"),
                 {auto_(), text("ClassNo", 20), text("SealedAt", 19), text("StationNo", 2),
                  integer("AuditRID"), integer("RecordRID"), text("ChainHead", 64)},
                 {index("ix_class_seal", {"ClassNo", "RID"})}});
}

// Codes, help, settings, logs and the results of the reports.
void addSystemTables(std::vector<Table>& t)
{
    // Also holds the layout version: make_template writes a row with CODE_TYPE "DBVersion" and the
    // version in CODE_SEQ.
    t.push_back({QStringLiteral("SYS_CODE"),
                 {auto_(), text("CODE_TYPE", 50), text("CODE_SEQ", 50), text("CODE_DESC", 255),
                  text("MARK", 50), text("TableName", 50), integer("Orders"), text("RW", 7)},
                 {index("ix_sys_code_type", {"CODE_TYPE", "CODE_SEQ"})}});
    t.push_back({QStringLiteral("SYS_Help"),
                 {auto_(), text("helpID", 50), text("JobScreen", 100), memo("HelpText"), memo("HelpText2")},
                 {index("ix_sys_help_key", {"helpID", "JobScreen"})}});
    t.push_back({QStringLiteral("sys_ini"),
                 {auto_(), text("SystemName", 50), text("ini1", 50), text("ini2", 100), text("ini3", 255)},
                 {index("ix_sys_ini_key", {"SystemName", "ini1", "ini2"})}});
    // The empty last list means no indexes, so a search by any column but the row id reads the
    // whole table. The same holds for SMSLog, Grouping and LOG.
    t.push_back({QStringLiteral("TimeLog"), {auto_(), text("TimeStr", 12), text("STATUS", 20)}, {}});
    t.push_back({QStringLiteral("SMSLog"),
                 {auto_(), text("Index_key", 20), text("Mobile", 20), text("TimeSend", 20),
                  text("Response", 4), text("Message", 160)},
                 {}});
    // The server check-in looks here instead of in Booking when p_pre_booking is false. The tail
    // index therefore has the same expression as Booking's, but no INDEX_KEY in front.
    t.push_back(
        {QStringLiteral("PSPN"),
         {auto_(), text("IDNO", 10), text("ID", 10), text("NAME", 30), text("CARDID", 10), text("DEPT", 50),
          text("TITLE", 30), text("SEX", 2), text("BIRTHDAY", 10), text("TEL", 20), text("Mobile", 32),
          text("eMail", 50), text("Address", 50), text("ZIP", 5), text("STATUS", 2)},
         {index("ix_pspn_id", {"ID"}), index("ix_pspn_name", {"NAME"}),
          index("ix_pspn_tail", {"substr(ID, 6, 5)", "ID"})}});
    t.push_back({QStringLiteral("Grouping"),
                 {auto_(), text("DEPT", 50), text("AREA", 10), text("OnThePlace", 20), text("GroupNo", 20)},
                 {}});
    // INdex_key is spelled unlike the INDEX_KEY of other tables; Table::column() finds it under
    // either spelling.
    t.push_back({QStringLiteral("scores"),
                 {auto_(), text("ID", 10), text("INdex_key", 25), text("rDateStart", 10), text("Subject", 50),
                  text("rTimeStart", 5), text("rTimeEnd", 5), text("HOURS", 4)},
                 {index("ix_scores_key", {"INdex_key", "ID", "rDateStart"})}});
    t.push_back({QStringLiteral("LOG"),
                 {auto_(), text("LogTime", 19), text("UserId", 20), text("Job", 50), memo("LogText")},
                 {}});
}

// The order of the calls is the order of the tables for anyone who walks tables(): Courses first,
// LOG last.
std::vector<Table> build()
{
    std::vector<Table> t;
    addClassTables(t);
    addRegistrantTables(t);
    addRecordTables(t);
    addSystemTables(t);
    return t;
}
} // namespace

// Returns null for an unknown name. Case is ignored, so "index_key" finds INDEX_KEY. The pointer
// refers into this table's own vector and is valid only while that vector is unchanged.
const Column* Table::column(const QString& n) const
{
    for (const Column& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Built on the first call, which C++ makes thread-safe, and constant afterwards, so pointers and
// references into it stay good until the program ends.
const std::vector<Table>& tables()
{
    static const std::vector<Table> all = build();
    return all;
}

// Compares whole names: "course" finds Course and not Courses. Returns null when there is no such
// table, so callers must check.
const Table* table(const QString& name)
{
    for (const Table& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

bool StationOwnRecordColumn(const QString& column)
{
    return column.compare(QLatin1String("RecordUid"), Qt::CaseInsensitive) == 0 ||
           column.compare(QLatin1String("FaceCheck"), Qt::CaseInsensitive) == 0;
}

// For example, ("booking", "name") gives 30, while SYS_Help's HelpText, a memo, gives 0. An
// unknown table or column also gives 0, so 0 must not be taken as a length to cut text to.
int columnWidth(const QString& tableName, const QString& column)
{
    const Table* t = table(tableName);
    const Column* c = t ? t->column(column) : nullptr;
    return c && c->type == ColumnType::Text ? c->width : 0;
}

QString layoutVersion()
{
    return QStringLiteral("2027.1.2");
}

} // namespace schema
