#pragma once
// The types of the values a clerk types into a field or a file brings, each with one reader and
// one message: the editors, the records browser's corrections and the import checks read them
// here, so a value is refused the same way wherever it comes in, before anything is written.
#include <QString>

enum class FieldType {
    Text,            // free text, at most its width
    Time,            // "HH:MM", typed as HH:MM, H:MM or HHMM ("HH:MM:SS" when seconds are typed)
    TimeWithSeconds, // "HHMMSS", typed as HHMMSS or HH:MM[:SS]
    RocDate,         // "YYYMMDD", seven digits, ROC year 1 or later
    Date,            // "YYYY/MM/DD"
    Integer,         // a whole number
    Hours,           // a number of hours, at most one decimal ("3", "1.5")
    Identity,        // letters and digits (an identity number, a member number), at most its width
    Code,            // letters and digits (a class number, a subject code), at most its width
};

struct FieldValue {
    QString value;   // as the column keeps it
    QString refusal; // the type's message; empty when the text is a value of the type
    bool ok() const { return refusal.isEmpty(); }
};

// The typed text read as a value of the type; blanks around it are dropped. An empty text is an
// empty value of every type: whether a field may be empty is the screen's own rule.
FieldValue ReadFieldValue(FieldType type, const QString& typed, int width = 0);
// The form the type expects, as its refusal says it ("時間格式有誤，請輸入 時:分 …").
QString FieldTypeMessage(FieldType type, int width = 0);
// A refusal that names the field: "結束時間：時間格式有誤，…".
QString FieldRefusal(const QString& field, const QString& refusal);

// A field's caption and whether it shows, as the code table gives them (an empty caption keeps
// the screen's own).
struct FieldCaption {
    QString caption;
    bool shown = true;
};
