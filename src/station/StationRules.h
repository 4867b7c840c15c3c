#pragma once
#include "StationState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Station activation, first part (before the working database): what the window must do, in this
// order: argument messages (once), caption and company, the camera decision, the photograph
// panels. The camera's device list is asked for only when photographs are on and no camera has
// been decided on in this run.
struct Activation {
    QStringList argumentMessages; // "Parameter i = …", only the first time
    bool systemManagerMode = false;
    QString companyName;
    QString windowTitle;
    bool clearTypes = false; // no class in hand: no IO type stays chosen
    bool photoSwitch = false;
    enum class Camera { Unchanged, Start, RunWithout, EndProgram };
    Camera camera = Camera::Unchanged;
    int cameraDevice = 0;
};
Activation PlanActivation(const StationState& st, bool cameraDecided, bool argumentsShown,
                          const QStringList& arguments, const std::function<QStringList()>& cameraDevices);

// Activation, second part (the working database is open): settings and identity kinds into the
// state, the messages to show in order, and the class the automatic choice took (empty: none, or
// a class already in hand).
struct DataActivation {
    QStringList messages;
    QString automaticClassKey;
    bool versionMismatch = false; // the conversion screen opens
};
DataActivation ActivateWithData(StationState& st, const QDateTime& now, const QString& executablePath);
// The automatic choice of today's class on the working database as it is now (after a
// conversion, the converted file): the settings read again, then the class key or empty.
QString ChooseTodaysClass(StationState& st, const QDateTime& now);

// Station settings into the state (the settings part of GetSetting and of activation).
void ReadStationSettings(StationState& st);
QString StorageKindMessage(const QString& storageKind);

// Automatic class choice: the class key of today's class, or empty.
QString CheckVDefaultChoice(const QDateTime& now, const QString& minutesBefore, const QString& minutesAfter,
                            bool automaticExchange);

// Takes over the class of the key: class row values, today's lessons, the lesson shown.
struct TodayLesson {
    QString text; // CNo4:Subject(TimeStart)
    QString code; // CNo4 followed by TimeStart
    QString timeStart, timeEnd;
};
QList<TodayLesson> TodayLessons(const QString& classKey, const QDate& today);
// The lesson shown after taking a class over: the only one, or (at activation) the first whose
// span holds now ± the switch limit.
QString InitialLessonText(const QList<TodayLesson>& lessons, const QString& nowHHMM, int switchLimit,
                          bool activation);
bool TakeOverClass(StationState& st, const QString& classKey, const QDateTime& now, bool activation);
// No class in hand any more: no lesson, and every type allowed until a class is taken over.
void ClearClass(StationState& st);
// A lesson picked in the selector.
void SelectLesson(StationState& st, const QString& lessonText);

// Counters of today's rows per IO type "0".."5" below the lesson key.
void CountToday(StationState& st, const QDate& today);
// The default IO type from the counters and the type mask.
QString DefaultIoType(const StationState& st);
// Today's type mask, day slots and roll-call button of the class in hand (get_ClassesNo).
void get_ClassesNo(StationState& st, const QDate& today);
QString amplify_Timestring(const QString& str1, const QString& str2);
// The check-in windows from the day slots and the normal class periods.
void BuildWindows(StationState& st, const QString& periods);
// GetSetting: settings, counters, default IO type, windows. Returns the default IO type chosen.
QString GetSetting(StationState& st, const QDateTime& now);

// Choosing an IO type: accepted inside its window; otherwise refused (the type chosen before stays),
// with the reason only for a choice of the clerk's (mouse or key).
struct TypeChoice {
    bool accepted = false;
    QString message;
};
TypeChoice ChooseIoType(StationState& st, const QString& ioType, const QString& nowHHMM, bool byMouse);
// Why the type cannot be chosen now: its window has not opened, or it has closed.
QString TypeRefusal(const QString& ioType, const QString& nowHHMM, const QString& start, const QString& end);
// A type chosen by the program (a lesson taken or chosen again, automatic mode's end): that type
// when its window is open, else the type chosen before when its window is, else none.
bool ChooseDefaultIoType(StationState& st, const QString& ioType, const QString& nowHHMM);
QString TypeButtonCaption(int ioType, int count);

// "自動": on during a short break between two of today's lessons.
struct AutoChoice {
    bool on = false;
    QString message;
};
AutoChoice TryAutomaticMode(StationState& st, const QDate& today, const QString& nowHHMM);

// The clock's tick: the end of automatic mode and the schedule of the network time check.
struct Tick {
    bool autoEnded = false; // the next lesson was selected and check-in chosen
    bool checkTime = false;
};
Tick ClockTick(StationState& st, const QDateTime& now, bool& firstTick);

// The text shown above the recent panel.
QString HeaderText(const QString& displayKind);

// The two-column layout: the margin and the column width for a window width.
int LayoutMargin(const QString& operatingSystem);
int ColumnWidth(int windowWidth, const QString& operatingSystem);
