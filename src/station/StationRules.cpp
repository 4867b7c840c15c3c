/*
 * Holds the station's decisions apart from its widgets: settings, today's class and lesson, the
 * time window of each sign type, and the automatic mode between lessons. Most functions read or
 * change one StationState passed by the caller and return messages or choices for the window to
 * show. A class is taken over first, which sets the keys; GetSetting() then reads the settings,
 * counts today's records and builds the windows, and only after that can a type be chosen. Times
 * are compared as zero-padded text, so both sides must have the same form, HH:MM for lessons and
 * HHMM for windows.
 */
#include "StationRules.h"
#include "CheckIn.h"
#include "classes/ClassRules.h"
#include "common/AppState.h"
#include "common/DateText.h"
#include "common/Deployment.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/DataModule.h"
#include "records/RecordKinds.h"
#include "schedule/TimeWindows.h"

#include <QSqlRecord>
#include <cmath>

namespace
{
const QString kBase = QStringLiteral("Base");

QString ini(const char* key, const char* def)
{
    return ReadIni(kBase, QString::fromUtf8(key), QString(), QString::fromUtf8(def));
}

bool iniBool(const char* key, const char* def)
{
    return TextToBool(ini(key, def));
}

QString ymd(const QDate& d)
{
    return FormatDateText(QString(), d);
}

// Slot n counts from 1 and is four characters wide: slot 2 of "09301200" is "1200". Past the end
// of the text the result is empty.
QString slot(const QString& t, int n)
{
    return t.mid((n - 1) * 4, 4);
}
} // namespace

// Empty when the storage kind matches a column title in SYS_CODE, otherwise the message that tells
// the desk which title is absent.
QString StorageKindMessage(const QString& storageKind)
{
    const int n =
        QueryScalar(QStringLiteral("select count(*) from SYS_CODE where CODE_TYPE = ? and CODE_DESC = ?"),
                    {QStringLiteral("PSPN_DBGRID1"), storageKind})
            .toInt();
    if (n > 0) return {};
    return QStringLiteral("簽到退識別儲存種類='") + storageKind +
           QStringLiteral("' ,但人員基本資料 版面設定 無此 對應標題 欄位");
}

// Only plans: the caller shows the messages and starts the camera or ends the program.
// cameraDevices is called just when a device number has to be checked, so a station without
// photographs or with -1 never lists the cameras.
Activation PlanActivation(const StationState& st, bool cameraDecided, bool argumentsShown,
                          const QStringList& arguments, const std::function<QStringList()>& cameraDevices)
{
    Activation a;
    const AppState& app = appState();
    // A list of one holds no more than the program itself, so nothing is shown; with more, all are
    // listed from number 0.
    if (!argumentsShown && arguments.size() > 1)
        for (int i = 0; i < arguments.size(); ++i)
            a.argumentMessages << QStringLiteral("Parameter ") + QString::number(i) + QStringLiteral(" = ") +
                                      arguments[i];
    a.systemManagerMode =
        ini("SystemManager", "xxxxxx") == Deployment::load(app.ProgramFolder).systemManagerCode;
    a.companyName = ini("Company Name", "");
    a.windowTitle = QStringLiteral("講習教育 簽到退作業  版本：") + app.EditionText + app.EditionKind +
                    QStringLiteral("  ") + app.VersionText;
    a.clearTypes = !st.classChosen;
    a.photoSwitch = PhotoSwitchSetting();
    if (!a.photoSwitch || cameraDecided) return a;
    a.cameraDevice = SafeStrToInt(ini("攝影裝置編號", "0"));
    if (a.cameraDevice == -1) {
        a.camera = Activation::Camera::RunWithout; // -1: a station without a camera, by choice
        return a;
    }
    const QStringList devices = cameraDevices ? cameraDevices() : QStringList();
    // The number must be an index into the device list. With two cameras, 0 and 1 start, while 2
    // or -5 ends the program, as does any number when the list is empty.
    a.camera = a.cameraDevice >= 0 && a.cameraDevice < devices.size() ? Activation::Camera::Start
                                                                      : Activation::Camera::EndProgram;
    return a;
}

DataActivation ActivateWithData(StationState& st, const QDateTime& now, const QString& executablePath)
{
    DataActivation d;
    // Must come first: the photo folder, the storage check and the class choice below all use what
    // it reads.
    ReadStationSettings(st); // the identity kinds come from the working database
    st.photoSubPath = PhotoSubPath(st.photoSubPathRule, st.classKey,
                                   FormatDateText(QStringLiteral("YYYMMDD"), now), st.photoSubPath);
    if (const QString storage = StorageKindMessage(st.storageKind); !storage.isEmpty()) d.messages << storage;
    d.messages << TakeSettingNotices(); // machine settings found where a clerk may write them
    const DataModule::VersionOutcome v = DataModule::checkVersions(executablePath);
    if (v.mismatch) d.messages << v.message;
    d.versionMismatch = v.mismatch;
    // The key is only handed back; st.classChosen stays false until the caller has taken the class
    // over and GetSetting() has run. No class is looked for when the versions differ.
    if (!st.classChosen && !v.mismatch) d.automaticClassKey = ChooseTodaysClass(st, now);
    return d;
}

QString ChooseTodaysClass(StationState& st, const QDateTime& now)
{
    if (st.classChosen) return {};
    // The minutes before and after class must be current, as they decide which class is open now.
    ReadStationSettings(st);
    return CheckVDefaultChoice(now, st.minutesBefore, st.minutesAfter,
                               iniBool("網路資料自動同步模組", "False"));
}

// The order matters in places: the identity caption is the fallback for the storage and display
// kinds, the display columns follow from the display kind, and the save column needs both storage
// kind and caption. It also copies the station number and the class number length into the
// application state.
void ReadStationSettings(StationState& st)
{
    AppState& app = appState();
    st.stationNo = ini("ComputerNo", "00");
    app.StationNo = st.stationNo;
    app.ClassNoLength = SafeStrToInt(ini("課程編號長度", "11"));
    st.keyboardFocus = iniBool("IOKeyboard", "False");
    st.serverMode = DataModule::serverMode();
    st.keypadLetters = iniBool("員工編號含英文字母", "False");
    st.idnoCaption = IdnoCaption();
    st.storageKind = StorageKindSetting(st.idnoCaption);
    st.displayKind = ReadIni(kBase, QStringLiteral("簽到退識別顯示種類"), QString(), st.idnoCaption);
    st.displayColumns = DisplayColumns(st.displayKind);
    st.displayExpression = DisplayExpression(st.displayColumns);
    st.imgPath = DataModule::imageFolder();
    st.soundSwitch = iniBool("手動成功音效", "True");
    st.photoSwitch = PhotoSwitchSetting();
    st.faceCheck = iniBool("相片人臉檢查", "True");
    st.photoSubPathRule = ini("影像子目錄分類依據", "年月");
    st.jpegQuality = SafeStrToInt(ini("影像拍照檔案壓縮比例", "15"));
    st.minutesBefore = MinutesToTime(SafeStrToInt(ini("上課前幾分鐘開始簽到", "0")), QStringLiteral(":"));
    st.minutesAfter = MinutesToTime(SafeStrToInt(ini("下課後幾分鐘內可簽退", "0")), QStringLiteral(":"));
    st.switchLimit = SafeStrToInt(ini("課間自動課程班別切換限制", "15"));
    // At least 1, so a setting of 0 or below cannot give a gap of no length; the seconds of the
    // result below have the same floor.
    st.swipeGapMs = qMax(1, SafeStrToInt(ini("讀卡機按鍵間隔毫秒", "30")));
    st.readerPrefix = ini("讀卡機前置字元", "");
    st.readerTabEnds = ini("讀卡機結束鍵", "Enter").compare(QLatin1String("Tab"), Qt::CaseInsensitive) == 0;
    st.resultSeconds = qMax(1, SafeStrToInt(ini("簽到結果顯示秒數", "10")));
    // A kiosk session locks the desk whatever the setting says.
    st.lockedDesk = iniBool("簽到專用模式", "False") || appState().KioskSession;
    st.saveColumn = SaveColumnFor(st.storageKind, st.idnoCaption);
}

QString CheckVDefaultChoice(const QDateTime& now, const QString& minutesBefore, const QString& minutesAfter,
                            bool automaticExchange)
{
    const QString t = ymd(now.date());
    const QString n = FormatDateText(QStringLiteral("HH:MM"), now);
    // The test for a single row further down counts the classes whose dates span today, before
    // IsClassDay() drops those that rest today. Two classes, one of them resting, still follow the
    // rule for several.
    const QList<QSqlRecord> rows =
        QueryRows(QStringLiteral(
                      "select CourseId, Echelon, DateStart, DateEnd, DateBet, TimeStart, TimeEnd from Courses"
                      " where DateStart <= ? and DateEnd >= ? order by RID"),
                  {t, t});
    auto key = [](const QSqlRecord& r) { return ClassKeyOf(r.value(0).toString(), r.value(1).toString()); };
    for (const QSqlRecord& r : rows) {
        QString s = r.value(5).toString().trimmed().left(5);
        QString e = r.value(6).toString().trimmed().left(5);
        // A class at 09:00 to 12:00 with 30 minutes on each side is open from 08:30 to 12:30. A
        // lone class with a missing time skips the sums and keeps its times as read.
        if (rows.size() > 1 || (!s.isEmpty() && !e.isEmpty())) {
            s = TimeCalc(s, QStringLiteral("-"), minutesBefore);
            e = TimeCalc(e, QStringLiteral("+"), minutesAfter);
        }
        if (!IsClassDay(t, r.value(2).toString(), r.value(3).toString(), r.value(4).toString())) continue;
        // A lone class is also chosen outside its hours when no minutes before are set or the
        // automatic exchange is off. Its bounds are exclusive, while those for several classes are
        // inclusive.
        if (rows.size() == 1) {
            if ((s < n && n < e) || minutesBefore == QLatin1String("00:00") || !automaticExchange)
                return key(r);
            return {};
        }
        // With several classes, the first by RID that is open now wins. When the minutes before
        // are "00:00" the hours are not looked at, so the first with a class day today is taken.
        if ((s <= n && n <= e) || minutesBefore == QLatin1String("00:00")) return key(r);
    }
    return {};
}

QList<TodayLesson> TodayLessons(const QString& classKey, const QDate& today)
{
    QList<TodayLesson> out;
    // The two bounds from PrefixRange() and the date fill the three placeholders in that order.
    // Each lesson gets a text such as "01:Safety(09:00)" for display and a code such as "0109:00".
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select CNo4, Subject, TimeStart, TimeEnd from Course"
                                  " where INDEX_KEY >= ? and INDEX_KEY < ? and DateStart = ? order by RID"),
                   PrefixRange(classKey) << ymd(today))) {
        TodayLesson l;
        l.timeStart = r.value(2).toString();
        l.timeEnd = r.value(3).toString();
        l.text = r.value(0).toString() + QLatin1Char(':') + r.value(1).toString() + QLatin1Char('(') +
                 l.timeStart + QLatin1Char(')');
        l.code = r.value(0).toString() + l.timeStart;
        out << l;
    }
    return out;
}

// A lone lesson is chosen at any hour. Among several, one is chosen only on activation, when the
// time shifted by the limit either way falls inside it. With a limit of 15, a lesson from 09:00 to
// 12:00 fits at 08:50 (09:05 is inside) and at 12:10 (11:55 is inside). The first in the list
// wins, and none gives an empty text.
QString InitialLessonText(const QList<TodayLesson>& lessons, const QString& nowHHMM, int switchLimit,
                          bool activation)
{
    if (lessons.size() == 1) return lessons.first().text;
    if (!activation) return {};
    const QString limit = MinutesToTime(switchLimit, QStringLiteral(":"));
    const QString later = TimeCalc(nowHHMM, QStringLiteral("+"), limit);
    const QString earlier = TimeCalc(nowHHMM, QStringLiteral("-"), limit);
    for (const TodayLesson& l : lessons)
        if ((l.timeStart <= later && later <= l.timeEnd) || (l.timeStart <= earlier && earlier <= l.timeEnd))
            return l.text;
    return {};
}

void ClearClass(StationState& st)
{
    st.classChosen = false;
    st.classKey.clear();
    st.lessonText.clear();
    st.VINDEX_IO.clear();
    // One character for each sign type, 0 to 5 from the left; all ones leave every type on.
    st.typeMask = QStringLiteral("111111");
}

bool TakeOverClass(StationState& st, const QString& classKey, const QDateTime& now, bool activation)
{
    const QList<QSqlRecord> rows = QueryRows(
        QStringLiteral(
            "select CourseId, Echelon, Course, Signer, Bookin, DateStart, DateEnd, SignType from Courses"
            " where ") +
            ClassKey::coursesCondition() + QStringLiteral(" order by RID"),
        {classKey});
    // Nothing in st has been changed yet, so an unknown class leaves the station as it was.
    if (rows.isEmpty()) return false;
    const QSqlRecord& r = rows.first();
    // Uses st.switchLimit, so the settings must have been read before a class is taken over.
    st.lessonText =
        InitialLessonText(TodayLessons(classKey, now.date()), FormatDateText(QStringLiteral("HH:MM"), now),
                          st.switchLimit, activation);
    st.className = r.value(2).toString();
    st.signer = r.value(3).toString();
    st.preBooking = r.value(4).toBool();
    // Only a class of a single day takes its own SignType here, and not on activation.
    if (!activation && r.value(5).toString() == r.value(6).toString()) st.typeMask = r.value(7).toString();
    st.classKey = ClassKeyOf(r.value(0).toString(), r.value(1).toString());
    // The key for sign records is the class key alone, or the class number with the lesson's code
    // once a lesson is set. SelectLesson() must build it the same way, or the counts would look
    // under other keys.
    st.VINDEX_IO = st.classKey;
    if (!st.lessonText.trimmed().isEmpty())
        st.VINDEX_IO = r.value(0).toString().trimmed() + get_codes(st.lessonText);
    return true;
}

// Changes only the lesson and the record key. Counts and windows still belong to the previous
// lesson until GetSetting() runs.
void SelectLesson(StationState& st, const QString& lessonText)
{
    st.lessonText = lessonText;
    st.VINDEX_IO = ClassKey(st.classKey).classNumber() + get_codes(lessonText);
}

void CountToday(StationState& st, const QDate& today)
{
    const QString date = FormatDateText(QStringLiteral("YYYMMDD"), today);
    // The query returns no row for a type without records, so old counts would stay if they were
    // not cleared first.
    st.counters.fill(0);
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select IOTYPE, count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"
                                  " and IODATE = ? group by IOTYPE"),
                   PrefixRange(st.VINDEX_IO) << date)) {
        const QString type = r.value(0).toString();
        const int k = type.toInt();
        // The length test matters: an empty or non-numeric type also converts to 0 and would be
        // counted as a check-in.
        if (type.size() == 1 && k >= 0 && k <= 5) st.counters[k] = r.value(1).toInt();
    }
}

// Each test overrides the one before, so the latest kind of record seen today decides: counts
// under both 1 and 4 give "4". Types 2 and 3 have no influence. A mask with only the first type on
// always gives "0".
QString DefaultIoType(const StationState& st)
{
    QString t = QStringLiteral("0");
    if (st.counters[1] > 0) t = QStringLiteral("1");
    if (st.counters[4] > 0) t = QStringLiteral("4");
    if (st.counters[5] > 0) t = QStringLiteral("5");
    if (st.typeMask == QLatin1String("100000") || st.typeMask == QLatin1String("1")) t = QStringLiteral("0");
    return t;
}

// Widens two sets of six times so that one covers both: odd slots are starts and take the earlier,
// even slots are ends and take the later. 0830 to 1200 with 0900 to 1230 gives 0830 to 1230.
// "0000" means no time, and the other side's value is used in its place.
QString amplify_Timestring(const QString& str1, const QString& str2)
{
    QString out;
    for (int i = 1; i <= 6; ++i) {
        QString a = slot(str1, i);
        QString b = slot(str2, i);
        if (a == QLatin1String("0000")) a = b;
        if (b == QLatin1String("0000")) b = a;
        out += (i % 2 == 1) ? EarlierText(a, b) : LaterText(a, b);
    }
    return out;
}

void get_ClassesNo(StationState& st, const QDate& today)
{
    // Everything merged below starts from nothing, so types and times of the previous class or day
    // do not carry over.
    st.typeMask = QStringLiteral("000000");
    st.daySlots = QString(24, QLatin1Char('0'));
    st.rollCallVisible = false;
    st.dayIoTypeOffset = 0;
    const QString t = ymd(today);
    for (const QSqlRecord& r : QueryRows(
             QStringLiteral("select CourseId, Echelon, DateStart, DateEnd, DateBet, SignType from Courses"
                            " where DateStart <= ? and DateEnd >= ? order by RID"),
             {t, t})) {
        if (ClassKeyOf(r.value(0).toString(), r.value(1).toString()) != st.classKey) continue;
        const QString start = r.value(2).toString();
        const QString end = r.value(3).toString();
        // DateBet marks days counted from the start date, and doubling it lets the pattern run a
        // second time. With "1010100", day 9 falls on position 2 of the second copy, a class day.
        const QString bet = r.value(4).toString() + r.value(4).toString();
        const int day = static_cast<int>(ParseProcessDate(start).daysTo(today));
        // The first and last day are class days whatever DateBet says, as for the class editor,
        // which starts a class on them.
        const bool classDay =
            (day >= 0 && day < bet.size() && bet.at(day) == QLatin1Char('1')) || t == start || t == end;
        if (!classDay && ParseProcessDate(start).daysTo(ParseProcessDate(end)) > 1) continue;
        const DayWindows w = get_IOtypeTimeString(st.classKey, t, get_codes(st.lessonText));
        st.typeMask = MergeMask(st.typeMask, w.DayIOtype);
        if (start == t && end == t) st.typeMask = MergeMask(st.typeMask, r.value(5).toString());
        st.daySlots = amplify_Timestring(st.daySlots, w.DayTimeString);
        // Types and slots add up over all rows of this class, but these two values come from the
        // last row.
        st.rollCallVisible = !w.DayRollCallString.isEmpty();
        st.dayIoTypeOffset = w.DayIOtypeOffset;
    }
}

// Turns the six times into a window for each type. A check-in is open from some minutes before its
// own time until the matching check-out time; a check-out is open from the check-in time until
// some minutes after its own. With 0930 and 1200 and 30 minutes on each side, type 0 runs 0900 to
// 1200 and type 1 runs 0930 to 1230.
void BuildWindows(StationState& st, const QString& periods)
{
    QString p[7];
    for (int i = 1; i <= 6; ++i) {
        p[i] = slot(st.daySlots, i);
        // A slot the class left at zero or blank takes the station's general period.
        if (p[i].toInt() == 0) p[i] = slot(periods, i);
    }
    const QString before = ToPlainTime(st.minutesBefore);
    const QString after = ToPlainTime(st.minutesAfter);
    st.windowStarts.clear();
    st.windowEnds.clear();
    // slot() later cuts these strings by position, so every piece added must be exactly four
    // characters.
    for (int k = 1; k <= 6; ++k) {
        if (k % 2 == 1) {
            st.windowStarts += TimeCalc(p[k], QStringLiteral("-"), before);
            st.windowEnds += p[k + 1];
        } else {
            st.windowStarts += p[k - 1];
            st.windowEnds += TimeCalc(p[k], QStringLiteral("+"), after);
        }
    }
}

// Each step feeds the next: the settings give the minutes, get_ClassesNo() gives the slots and the
// mask, BuildWindows() needs minutes and slots, and the default type needs counts and mask.
// st.VINDEX_IO must be set before the call. The type is returned, not yet chosen.
QString GetSetting(StationState& st, const QDateTime& now)
{
    ReadStationSettings(st);
    CountToday(st, now.date());
    st.classChosen = true;
    get_ClassesNo(st, now.date());
    BuildWindows(st, ini("班別時間設定", "093012001330173018302130"));
    return DefaultIoType(st);
}

TypeChoice ChooseIoType(StationState& st, const QString& ioType, const QString& nowHHMM, bool byMouse)
{
    TypeChoice out;
    // Types count from 0 and slots from 1, hence the 1. The day's offset can push the number past
    // the six slots; from 7 on there is no window and the type is accepted at any time.
    const int k = ioType.toInt() + 1 + st.dayIoTypeOffset;
    const QString start = slot(st.windowStarts, k);
    const QString end = slot(st.windowEnds, k);
    if (k >= 7 || (start <= nowHHMM && nowHHMM <= end)) {
        st.chosenIoType = ioType;
        // A type accepted by any path ends the automatic mode.
        st.autoMode = false;
        out.accepted = true;
        return out;
    }
    // Refused: the type chosen before stays, so the swipes that follow are not all refused.
    if (byMouse) out.message = TypeRefusal(ioType, nowHHMM, start, end);
    return out;
}

// Expects a time outside the window: before its start the message names the start, otherwise it
// says the end has passed.
QString TypeRefusal(const QString& ioType, const QString& nowHHMM, const QString& start, const QString& end)
{
    auto hhmm = [](const QString& t) { return t.left(2) + QLatin1Char(':') + t.mid(2, 2); };
    if (nowHHMM < start)
        return QStringLiteral("尚未到") + VioTypec(ioType) + QStringLiteral("時間（") + hhmm(start) +
               QStringLiteral(" 起）");
    return VioTypec(ioType) + QStringLiteral("時間已過（") + hhmm(end) + QStringLiteral(" 止）");
}

bool ChooseDefaultIoType(StationState& st, const QString& ioType, const QString& nowHHMM)
{
    // The earlier type gets a second try because its own window may still be open. When it equals
    // the wanted type it has just been refused and is not tried again.
    const QString before = st.chosenIoType;
    if (ChooseIoType(st, ioType, nowHHMM, false).accepted) return true;
    if (!before.isEmpty() && before != ioType && ChooseIoType(st, before, nowHHMM, false).accepted)
        return true;
    st.chosenIoType.clear(); // neither fits the lesson's windows: none is chosen
    return false;
}

// ioType indexes the array directly, so callers must pass 0 to 5.
QString TypeButtonCaption(int ioType, int count)
{
    static const char* names[] = {"簽到", "簽退", "午到", "午退", "晚到", "晚退"};
    return QString::fromUtf8(names[ioType]) + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

AutoChoice TryAutomaticMode(StationState& st, const QDate& today, const QString& nowHHMM)
{
    AutoChoice out;
    // Off until a break is found, so every early or failed return leaves the manual mode.
    st.autoMode = false;
    const QList<QSqlRecord> lessons =
        QueryRows(QStringLiteral("select CNo4, Subject, TimeStart, TimeEnd from Course"
                                 " where INDEX_KEY = ? and DateStart = ? order by TimeStart"),
                  {st.classKey, ymd(today)});
    const QString limit = QString::number(st.switchLimit);
    const QString tooLong = QStringLiteral("課間休息限制 ") + limit + QStringLiteral(" 分鐘內,才會有此功能 ");
    if (lessons.isEmpty()) {
        out.message = QStringLiteral("今日無課程，沒有自動功能");
        return out;
    }
    // "@@@" marks that no lesson came before; the first lesson has no break in front of it.
    QString prevStart = QStringLiteral("@@@");
    QString prevEnd = QStringLiteral("@@@");
    QString prevCode;
    QStringList breaks;
    for (const QSqlRecord& l : lessons) {
        const QString start = l.value(2).toString();
        const bool afterOne = prevEnd != QLatin1String("@@@");
        const int length = afterOne ? MinutesBetween(prevEnd, start) : 0;
        // Now lies between the end of one lesson and the start of the next, both ends included.
        // For lessons ending 10:20 and starting 10:30 with a limit of 15, 10:25 switches the mode
        // on until 10:30. A break longer than the limit gives the refusal text instead.
        if (afterOne && prevEnd <= nowHHMM && nowHHMM <= start) {
            if (length > st.switchLimit) {
                out.message = tooLong;
            } else {
                st.autoMode = true;
                st.prevLessonCode = prevCode;
                st.nextLessonCode = l.value(0).toString() + start;
                st.nextLessonText = l.value(0).toString() + QLatin1Char(':') + l.value(1).toString() +
                                    QLatin1Char('(') + start + QLatin1Char(')');
                st.autoEnd = start;
                // No type is chosen by hand in this mode; an empty one also makes ClockTick() skip
                // its time check.
                st.chosenIoType.clear();
                st.prevInType = QStringLiteral("0");
                st.prevOutType = QStringLiteral("1");
                // The earlier lesson signs as types 0 and 1 unless it runs across 13:00 or 18:30.
                // One from 12:30 to 13:20 gets 2 and 3; one across both times ends with 4 and 5,
                // as the second test comes later.
                if (prevStart < QLatin1String("13:00") && prevEnd > QLatin1String("13:00"))
                    st.prevInType = QStringLiteral("2"), st.prevOutType = QStringLiteral("3");
                if (prevStart < QLatin1String("18:30") && prevEnd > QLatin1String("18:30"))
                    st.prevInType = QStringLiteral("4"), st.prevOutType = QStringLiteral("5");
            }
        }
        // Collects today's short breaks, so that a refusal can tell the desk when the mode will
        // work.
        if (!st.autoMode && afterOne && length <= st.switchLimit)
            breaks << QStringLiteral("(") + prevEnd + QStringLiteral("～") + start + QStringLiteral(")");
        prevCode = l.value(0).toString() + start;
        prevStart = start;
        prevEnd = l.value(3).toString();
    }
    out.on = st.autoMode;
    if (!st.autoMode && !breaks.isEmpty() && out.message.isEmpty())
        out.message =
            QStringLiteral("時間區間") + breaks.join(QString()) + QStringLiteral(" 才會有自動 功能");
    // Outside every break, with no short one today: the rule itself is the reason.
    if (!st.autoMode && out.message.isEmpty()) out.message = tooLong;
    return out;
}

Tick ClockTick(StationState& st, const QDateTime& now, bool& firstTick)
{
    Tick out;
    // Strictly later by the minute: with an end of 10:30 the mode still holds at 10:30 and ends at
    // 10:31. The lesson must change before GetSetting(), which counts and builds windows for the
    // new one. Check-in is then tried, and if its window is closed no type is left chosen.
    if (st.autoMode && FormatDateText(QStringLiteral("HH:MM"), now) > st.autoEnd) {
        st.autoMode = false;
        SelectLesson(st, st.nextLessonText);
        GetSetting(st, now);
        ChooseDefaultIoType(st, QStringLiteral("0"), TimeToHHMM(now));
        out.autoEnded = true;
    }
    if (st.chosenIoType.isEmpty()) return out;
    const QTime t = now.time();
    // Asks for a time check on the first tick with a type chosen, then at second 0 of odd minutes.
    // firstTick stays true while no type is chosen, so that check is not lost.
    out.checkTime = firstTick || (t.second() == 0 && t.minute() % 2 == 1);
    firstTick = false;
    return out;
}

QString HeaderText(const QString& displayKind)
{
    return displayKind + QStringLiteral("  ") + QStringLiteral("姓名") + QString(25, QLatin1Char(' ')) +
           QStringLiteral("時間") + QString(18, QLatin1Char(' ')) + QStringLiteral("刷卡影像") +
           QString(30, QLatin1Char(' '));
}

int LayoutMargin(const QString& operatingSystem)
{
    return (operatingSystem == QLatin1String("Win 10") || operatingSystem == QLatin1String("Win XP")) ? 8
                                                                                                      : 16;
}

// Half of the window less its margin: 1025 with a margin of 16 gives 504.5 and so 504, while 1027
// gives 505.5 and so 506.
int ColumnWidth(int windowWidth, const QString& operatingSystem)
{
    // Halves round to even, as the earlier edition's layout did.
    return static_cast<int>(std::nearbyint((windowWidth - LayoutMargin(operatingSystem)) / 2.0));
}
