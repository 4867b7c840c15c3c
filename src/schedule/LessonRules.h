#pragma once
#include "common/FieldBinding.h"

#include "common/Sql.h"
#include <vector>

#include <QList>
#include <QString>

// One lesson (table Course) as the lesson editor edits it.
struct LessonRow {
    int RID = 0; // 0: not saved yet
    QString INDEX_KEY, CNo2, CNo4, Subject, DateStart, TimeStart, TimeEnd;
    int Hours = 0;
    QString teacher, teacherID, noonRS, noonRE, nightRS, nightRE, R1, R2, R3, CR_DATE, CourseContent;
    bool operator==(const LessonRow&) const = default;
};

// The lesson editor's form: the binding lines of the lesson table's columns that it shows.
std::vector<Binding<LessonRow>> LessonForm();

// What the row held when the editor moved to it: the records check compares against it.
struct RememberedLesson {
    QString DateStart, TimeStart, CNo4;
};
inline RememberedLesson Remember(const LessonRow& r)
{
    return {r.DateStart, r.TimeStart, r.CNo4};
}

LessonRow LessonFromRecord(const QSqlRecord& r);
LessonRow LoadLesson(int rid);
// The lessons of a class, by date and start.
QList<LessonRow> LessonsOf(const QString& classKey);

// The lesson key of the records of a lesson.
QString LessonKeyOf(const QString& classKey, const QString& cno4, const QString& timeStart);

// Leaving a rest or roll-call box: "時間格式有誤" unless blank or five characters.
QString RestBoxMessage(const QString& text);

// Another lesson of the class on the same day whose span meets this one (bounds included).
bool LessonOverlaps(const LessonRow& row, const QString& classKey);

// The seven checks before saving, in order; sets INDEX_KEY. Returns the refusing message or empty.
QString PrepareLessonForSave(LessonRow& row, const QString& classKey, const RememberedLesson& remembered);
// Saves (insert or update), then adds the teacher as a registrant of the class. Throws DbError.
void SaveLesson(LessonRow& row, const QString& classKey);
void DeleteLesson(int rid);

// The identity number of the class's registrant with that name, empty when there is none.
QString TeacherIdFor(const QString& classKey, const QString& teacherName);

// The class days rebuilt from the lesson dates and stored in the class's DateBet; returns them.
QString RebuildDateBet(const QString& classKey);

// Drop-down lists: the distinct values of a lesson column over all lessons.
QStringList DistinctLessonValues(const QString& column);

// The lesson picker "課程選擇".
QStringList LessonItems(const QString& classKey);
struct LessonPick {
    bool chosen = false;   // false: "abort"
    QString lessonCode;    // CNo4 followed by "HH:MM"
    QString lessonKey;     // class number followed by the lesson code
    QString sheetDateText; // "yyymmdd(五)"
};
LessonPick PickLesson(const QString& item, const QString& classKey);

// "課程上傳": the lesson array of the class in hand for the web service, after the checks in
// their order (the master station only, lessons there, each with a teacher's identity number,
// a subject code and a subject). The array: one object per lesson by date and start, each column
// but RID and INDEX_KEY by its lower-case name in table order, numbers as JSON numbers, a null
// column as empty text. `error` holds the message when nothing may be sent.
struct LessonUpload {
    QByteArray array;
    QString error;
};
LessonUpload LessonArray(const QString& classKey, const QString& stationNo);
// The message for the service's answer ("OK" is success).
QString LessonUploadAnswer(const QString& msg);

// A teacher of a class becomes its registrant ("課程", "講師") once, when the identity number has
// ten characters and a name is given. Returns whether a row was added.
bool AddTeacherRegistrant(const QString& classKey, const QString& teacherId, const QString& teacherName);
