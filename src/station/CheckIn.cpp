#include "CheckIn.h"
#include "common/AppState.h"
#include "common/Changes.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/ClassKey.h"
#include "data/Schema.h"
#include "data/ServerRoles.h"
#include "records/RecordKinds.h"
#include "reports/WorkTable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>
#include <optional>

QString StationState::classNumber() const
{
    return ClassKey(classKey).classNumber();
}

namespace
{
const QString kIdKind = QStringLiteral("身分證字號");
const QString kMaskedKind = QStringLiteral("身分證遮號");

// The registrants an identity is matched against: the class's, or all personnel.
struct Registrants {
    QString table;
    QString where; // condition restricting to the class, with one value (or empty)
    QVariantList params;
};

Registrants registrantsOf(const StationState& st)
{
    if (st.preBooking)
        return {QStringLiteral("Booking"), QStringLiteral("INDEX_KEY = ? and "), {st.classKey}};
    return {QStringLiteral("PSPN"), QString(), {}};
}

// The IDs of at most two registrants that meet the condition: none, the one, or "several".
QStringList idsWhere(const Registrants& t, const QString& cond, const QVariant& value)
{
    QVariantList p = t.params;
    p << value;
    return QueryList(QStringLiteral("select ID from %1 where %2%3 limit 2").arg(t.table, t.where, cond),
                     QString(), p);
}

QList<QPair<QString, QString>> namesWhere(const Registrants& t, const QString& cond, const QVariant& value)
{
    QVariantList p = t.params;
    p << value;
    QList<QPair<QString, QString>> out;
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select NAME, ID from %1 where %2%3 order by NAME, ID")
                       .arg(t.table, t.where, cond),
                   p))
        out << qMakePair(r.value(0).toString(), r.value(1).toString());
    return out;
}

QString todayIoTime(const QString& savedId, const QString& indexKey, const QString& ioType,
                    const QString& today)
{
    return QueryScalar(
               QStringLiteral(
                   "select IOTIME from PSIO where IODATE = ? and IDNO = ? and INDEX_KEY = ? and IOTYPE = ?"
                   " order by RID"),
               {today, savedId, indexKey, ioType})
        .toString();
}

QString hhmmss(const QString& t, const QString& sep)
{
    return t.mid(0, 2) + sep + t.mid(2, 2) + sep + t.mid(4, 2);
}
} // namespace

QString get_codes(const QString& lessonText)
{
    const int colon = lessonText.indexOf(QLatin1Char(':'));
    const int paren = lessonText.indexOf(QLatin1Char('('));
    const QString code = colon < 0 ? QString() : lessonText.left(colon).trimmed();
    const QString start = paren < 0 ? QString() : lessonText.mid(paren + 1, 5).trimmed();
    return code + start;
}

QStringList DisplayColumns(const QString& displayKind)
{
    if (displayKind.trimmed().isEmpty()) return {};
    const schema::Table* booking = schema::table(QStringLiteral("Booking"));
    QStringList pieces;
    for (const QString& caption : displayKind.split(QLatin1Char(':'))) {
        const QString seq =
            QueryScalar(QStringLiteral("select CODE_SEQ from SYS_CODE where CODE_TYPE = ? and CODE_DESC = ?"),
                        {QStringLiteral("PSPN_DBGRID1"), caption})
                .toString();
        // Column names come from the code table: only real registrant columns may enter a statement.
        const schema::Column* c = booking->column(seq);
        if (c) pieces << c->name;
    }
    return pieces;
}

QString get_FieldType(const QString& displayKind)
{
    return DisplayExpression(DisplayColumns(displayKind));
}

QString DisplayExpression(const QStringList& pieces)
{
    if (pieces.isEmpty()) return {};
    QStringList parts;
    for (const QString& p : pieces)
        parts << QStringLiteral("coalesce(%1, '')").arg(p);
    return parts.join(QStringLiteral(" || ':' || "));
}

namespace
{
// The class's registrants that meet the condition on its row `b` (at most `limit`), each with all
// a check-in reads of it. The shown value is the person's first row of any class, as the recent
// panel always read it.
QList<DeskRegistrant> deskRegistrantsWhere(const StationState& st, const QString& cond, const QVariant& value,
                                           int limit)
{
    const QString shown =
        ShowIdReadsRegistrant(st)
            ? QStringLiteral("(select %1 from Booking x where x.ID = b.ID order by x.RID limit 1)")
                  .arg(st.displayExpression)
            : QStringLiteral("''");
    QList<DeskRegistrant> out;
    for (const QSqlRecord& row : QueryRows(
             QStringLiteral("select b.ID, b.NAME, b.IDNO, %1 from Booking b where b.INDEX_KEY = ? and %2"
                            " limit %3")
                 .arg(shown, cond)
                 .arg(limit),
             {st.classKey, value})) {
        DeskRegistrant r;
        r.found = true;
        r.id = row.value(0).toString(); // as stored: the record's identity is cut from it
        r.name = row.value(1).toString().trimmed();
        r.idno = row.value(2).toString().trimmed();
        r.shown = row.value(3).toString().trimmed();
        out << r;
    }
    return out;
}
} // namespace

DeskRegistrant ReadDeskRegistrant(const StationState& st, const QString& cardNo)
{
    if (!st.preBooking) return {}; // only a class that takes registrations has names
    return deskRegistrantsWhere(st, QStringLiteral("b.ID = ?"), cardNo, 1).value(0);
}

bool GetIDName(const DeskRegistrant& r, const QString& cardNo, QString* name, QString* errorText)
{
    *name = r.name;
    if (name->isEmpty()) {
        *errorText = QStringLiteral("(") + cardNo + QStringLiteral(")") + QStringLiteral("無此") + kIdKind;
        return false;
    }
    return true;
}

QString GetSaveId(const StationState& st, const QString& cardNo, const DeskRegistrant& r)
{
    // Other kinds name no column of the resolved identity: the ID number itself is stored, so the
    // record always belongs to its registrant. The rule is the one the reports read records by.
    if (st.saveColumn != QLatin1String("IDNO")) return cardNo;
    return RegistrantIdentity(st.saveColumn, cardNo, r.idno);
}

bool ShowIdReadsRegistrant(const StationState& st)
{
    return st.displayKind != kIdKind && st.displayKind != kMaskedKind &&
           st.displayKind != QStringLiteral("無") && !st.displayExpression.isEmpty();
}

QString GetShowId(const StationState& st, const QString& cardNo, const DeskRegistrant& r)
{
    return ShowIdOf(st, cardNo, ShowIdReadsRegistrant(st) ? r.shown : QString());
}

QString ShowIdOf(const StationState& st, const QString& cardNo, const QString& registrantValue)
{
    QString value = registrantValue;
    if (st.displayKind == kIdKind || st.displayKind == kMaskedKind)
        value = cardNo; // the masked kind shows the same last five characters
    else if (st.displayKind == QStringLiteral("無"))
        value.clear();
    if (st.displayKind == kIdKind || st.displayKind == kMaskedKind) return value.mid(5, 5);
    if (st.displayKind.startsWith(kIdKind)) return value.mid(5);
    if (value.size() == 10 && !value.startsWith(QLatin1String("VID"))) return value.mid(5, 5);
    return value;
}

QString PhotoFileName(const StationState& st, const QString& savedId, const QString& date,
                      const QString& time, const QString& ioType, const QString& ioWay)
{
    return QDir::cleanPath(st.imgPath + QLatin1Char('/') + st.photoSubPath) + QLatin1Char('/') + st.classKey +
           savedId.trimmed() + date + time + ioType + ioWay + QStringLiteral(".jpg");
}

QString PhotoWriteMessage(const QString& folder)
{
    return QStringLiteral("相片無法存檔，請檢查磁碟空間與資料夾權限：") + folder;
}

QString TakePhotograph(StationState& st, const FrameGrabber& grab, const QString& savedId,
                       const QString& date, const QString& time, const QString& ioType, const QString& ioWay,
                       QString* error)
{
    st.photoSubPath = PhotoSubPath(st.photoSubPathRule, st.classKey,
                                   FormatDateText(QStringLiteral("YYYMMDD"), Now()), st.photoSubPath);
    // An empty picture must never stand as evidence: without a frame no file is written.
    const QByteArray jpeg = grab ? grab(st.jpegQuality) : QByteArray();
    if (jpeg.isEmpty()) return {};
    const QString folder = QDir::cleanPath(st.imgPath + QLatin1Char('/') + st.photoSubPath);
    // The identity comes from data: a name split at a "/" of it, or otherwise leaving the folder,
    // is never written.
    const QString path = PhotoFileName(st, savedId, date, time, ioType, ioWay);
    if (PathInside(folder, {QFileInfo(path).fileName()}) != path) {
        if (error) *error = PhotoWriteMessage(folder);
        return {};
    }
    if (!ForceFolder(folder) || !WritePrivateFileDurably(path, jpeg)) {
        if (error) *error = PhotoWriteMessage(folder);
        return {};
    }
    return path;
}

QString RetakePhotograph(const QString& path, const QByteArray& jpeg)
{
    if (jpeg.isEmpty()) return QStringLiteral("攝影機沒有畫面，無法重拍");
    if (!QFileInfo::exists(path) || !WritePrivateFileDurably(path, jpeg))
        return PhotoWriteMessage(QFileInfo(path).path());
    return {};
}

namespace
{
// The class, the lesson and the type are chosen (automatic mode chooses the last two itself).
QString preconditionMessage(const StationState& st)
{
    if (!st.classChosen) return QStringLiteral("尚未  講習選定");
    if (st.lessonText.trimmed().isEmpty() && !st.autoMode) return QStringLiteral("尚未  課程選定");
    if (st.chosenIoType.isEmpty() && !st.autoMode) return QStringLiteral("尚未 選擇簽到或簽退 ");
    return {};
}

// A partial identity typed at the desk becomes the full ID number of one registrant; several
// registrants give the pick list (then false: the outcome is final).
bool resolvePartialIdentity(const StationState& st, const Registrants& t, const QString& ioWay,
                            QString& cardNo, CheckInOutcome& out, std::optional<DeskRegistrant>& resolved)
{
    if ((ioWay != QLatin1String("KB") && ioWay != QLatin1String("SC")) ||
        st.manualInputKind != QStringLiteral("身分證末5碼"))
        return true;
    const QString tailCond = QStringLiteral("substr(ID, 6, 5) = ?");
    QString tail;
    if (cardNo.size() == 5)
        tail = cardNo;
    else if (cardNo.size() == 10 && idsWhere(t, QStringLiteral("ID = ?"), cardNo).isEmpty())
        tail = cardNo.mid(5, 5);
    if (tail.isEmpty()) return true;
    // A class's registrant found by the tail is read whole at once: the check-in needs no more.
    if (st.preBooking) {
        const QList<DeskRegistrant> found =
            deskRegistrantsWhere(st, QStringLiteral("substr(b.ID, 6, 5) = ?"), tail, 2);
        if (found.size() == 1) {
            cardNo = found[0].id;
            resolved = found[0];
        }
        if (found.size() <= 1) return true;
    } else {
        const QStringList ids = idsWhere(t, tailCond, tail);
        if (ids.size() == 1) cardNo = ids.first();
        if (ids.size() <= 1) return true;
    }
    out.kind = CheckInOutcome::Kind::PickList;
    out.pickList = namesWhere(t, tailCond, tail);
    return false;
}

// Automatic mode found the previous lesson's check-out (when any) and the next one's check-in.
void bothTypesMessage(const QString& prevOut, const QString& nextIn, CheckInOutcome& out)
{
    if (prevOut.size() == 6)
        out.message +=
            QStringLiteral(" (上一堂課") + hhmmss(prevOut, QStringLiteral(":")) + QStringLiteral("已簽退)  ");
    out.message +=
        QStringLiteral(" (下一堂課") + hhmmss(nextIn, QStringLiteral(":")) + QStringLiteral("已簽到)  ");
}

// Automatic mode: the check-out of the previous lesson, else the check-in of the next one. False
// (with the message) when the person has both already.
bool automaticType(StationState& st, const QString& savedId, const QString& date, QString& ioType,
                   QString& indexKey, CheckInOutcome& out)
{
    const QString prevKey = st.classNumber() + st.prevLessonCode;
    const QString nextKey = st.classNumber() + st.nextLessonCode;
    const QString prevIn = todayIoTime(savedId, prevKey, st.prevInType, date);
    const QString prevOut = todayIoTime(savedId, prevKey, st.prevOutType, date);
    const QString nextIn = todayIoTime(savedId, nextKey, QStringLiteral("0"), date);
    if (prevIn.size() == 6 && prevOut.size() != 6) {
        st.VINDEX_IO = prevKey;
        ioType = st.prevOutType;
    } else if (nextIn.size() != 6) {
        st.VINDEX_IO = nextKey;
        ioType = QStringLiteral("0");
    } else {
        bothTypesMessage(prevOut, nextIn, out);
        return false;
    }
    indexKey = st.VINDEX_IO;
    return true;
}

// One swipe's record: its identity, lesson, type, day and time.
struct Swipe {
    QString savedId, indexKey, ioType, date, time, ioWay;
};

// The record already stored for the same identity, lesson, type and day.
struct FirstRecord {
    int rid = 0;
    QString time, ioWay;
};

// The duplicate test and the insert as one unit, so two stations swiping the same person at once
// store one record. The first record of the same identity, lesson, type and day, when there is
// one (roll call is always stored, and then none is returned).
std::optional<FirstRecord> storeRecord(const StationState& st, const Swipe& w, CheckInOutcome& out)
{
    WriteUnit unit(Con1(), w.savedId + QLatin1Char('|') + w.date + QLatin1Char('|') + w.ioType);
    QVariantList dupParams = PrefixRange(w.indexKey);
    dupParams << w.savedId << w.ioType << w.date;
    const QList<QSqlRecord> first = QueryRows(
        QStringLiteral(
            "select RID, IOTIME, IOWay from PSIO where INDEX_KEY >= ? and INDEX_KEY < ? and IDNO = ?"
            " and IOTYPE = ? and IODATE = ? order by RID"),
        dupParams);
    const bool duplicate = !first.isEmpty() && w.ioType != QLatin1String("9");
    if (!duplicate)
        out.recordRid =
            QueryScalar(QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, "
                                       "IOWay, DOOR, NET, NTP) values (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                       "returning RID"),
                        {w.savedId, w.date, w.time, w.ioType, w.indexKey, w.ioWay, st.stationNo,
                         QStringLiteral("N"), st.ntpFlag})
                .toInt();
    if (!duplicate) AnnounceChange({QStringLiteral("PSIO"), st.classKey, {out.recordRid}});
    unit.commit();
    if (duplicate)
        return FirstRecord{first[0].value(0).toInt(), first[0].value(1).toString(),
                           first[0].value(2).toString()};
    return std::nullopt;
}

// The counters, the sound and the photograph of the stored swipe. A duplicate within five
// minutes replaces the first one's picture; later the first one stands.
void photographAndSound(StationState& st, const FrameGrabber& grab, const Swipe& w,
                        const std::optional<FirstRecord>& first, CheckInOutcome& out)
{
    if (!first) {
        const int type = w.ioType.toInt();
        if (w.ioType.size() == 1 && type >= 0 && type <= 5) {
            st.counters[type] += 1;
            out.counterType = type;
        }
        out.kind = CheckInOutcome::Kind::Recorded;
        out.sound = QStringLiteral("PresvoOK.wav");
        if (st.photoSwitch)
            out.photoPath =
                TakePhotograph(st, grab, w.savedId, w.date, w.time, w.ioType, w.ioWay, &out.photoError);
    } else {
        const QString& firstTime = first->time;
        out.recordRid = first->rid;
        out.kind = CheckInOutcome::Kind::Duplicate;
        out.sound = QStringLiteral("PresvoDup.wav");
        if (st.photoSwitch && SecondsOfTime(w.time) - SecondsOfTime(firstTime) < 300)
            out.photoPath = TakePhotograph(st, grab, w.savedId, w.date, firstTime, w.ioType, first->ioWay,
                                           &out.photoError);
    }
    out.playSound = st.soundSwitch;
}

// Someone not registered for an internal class becomes a temporary registrant at check-in. The
// registrant row the check-in was resolved by answers for a registered person at no cost: its
// identity is the one the record carries. Only otherwise is the class asked.
void addTemporaryRegistrant(const StationState& st, const Swipe& w, const QString& name,
                            const DeskRegistrant& r)
{
    if ((w.ioType != QLatin1String("0") && w.ioType != QLatin1String("2") &&
         w.ioType != QLatin1String("4")) ||
        !st.preBooking || (st.signer != QStringLiteral("內部") && st.signer != QStringLiteral("內外")))
        return;
    const QString saved = w.savedId.trimmed();
    if (r.found && RegistrantIdentity(st.saveColumn, r.id, r.idno) == saved) return;
    const QString column =
        st.saveColumn == QLatin1String("ID") ? QStringLiteral("ID") : QStringLiteral("IDNO");
    const int have = QueryScalar(QStringLiteral("select count(*) from Booking where INDEX_KEY = ? and ") +
                                     RegistrantIdentitySql(st.saveColumn) + QStringLiteral(" = ?"),
                                 {st.classKey, saved})
                         .toInt();
    if (have == 0)
        ExecSilently(QStringLiteral("insert into Booking (%1, NAME, INDEX_KEY, CR_TYPE) values (?, ?, ?, ?)")
                         .arg(column),
                     {w.savedId, name, st.classKey, QStringLiteral("臨時")});
}

// The recent panel's row and the words of the outcome.
void describe(const QString& shown, const QString& name, const Swipe& w,
              const std::optional<FirstRecord>& first, CheckInOutcome& out)
{
    out.name = name;
    out.ioType = w.ioType;
    if (!first) {
        out.storedIndexKey = w.indexKey;
        out.storedDate = w.date;
        out.storedTime = w.time;
        out.storedWay = w.ioWay;
    }
    if (!first) {
        out.time = hhmmss(w.time, QStringLiteral(":")).left(5);
        out.rowText = shown + QLatin1Char(' ') + name + QLatin1Char(' ') + w.time.left(2) + QLatin1Char(':') +
                      w.time.mid(2, 2) + VioTypec(w.ioType) + QStringLiteral("  ");
        return;
    }
    const QString& firstTime = first->time;
    out.time = hhmmss(firstTime, QStringLiteral(":")).left(5);
    out.rowText = shown + QLatin1Char(' ') + name + firstTime.left(2) + QLatin1Char(':') +
                  firstTime.mid(2, 2) + QStringLiteral(" 已") + VioTypec(w.ioType);
}
// A partial identity or a name that is not there: the error label and sound.
void refuse(const QString& cardNo, CheckInOutcome& out)
{
    out.kind = CheckInOutcome::Kind::Refused;
    out.message = QStringLiteral("(") + cardNo + QStringLiteral(")") + QStringLiteral("無此") + kIdKind;
    out.sound = QStringLiteral("PresvoError.wav");
    out.playSound = true;
}

// The swipe's day and time, and its lesson and type as chosen.
Swipe swipeNow(const StationState& st, const QString& ioWay)
{
    Swipe w;
    w.indexKey = st.VINDEX_IO;
    w.ioType = st.chosenIoType;
    w.ioWay = ioWay;
    const QDateTime at = Now();
    w.date = FormatDateText(QStringLiteral("YYYMMDD"), at);
    w.time = TimeToHHMMSS(at);
    return w;
}

// Whether the server has the one-statement check-in (an earlier edition's server, or a user who
// may not create functions, has not): asked once per connection.
bool serverCheckIn(const QSqlDatabase& db)
{
    return database::ServerHasCheckIn(db);
}

// Server mode: the whole check-in in one statement, one round trip and one commit.
CheckInOutcome checkInOnServer(StationState& st, const QString& cardNo, const QString& ioWay,
                               const FrameGrabber& grab)
{
    CheckInOutcome out;
    Swipe w = swipeNow(st, ioWay);
    const bool tailMode = (ioWay == QLatin1String("KB") || ioWay == QLatin1String("SC")) &&
                          st.manualInputKind == QStringLiteral("身分證末5碼");
    const bool temporary =
        st.preBooking && (st.signer == QStringLiteral("內部") || st.signer == QStringLiteral("內外"));
    const QStringList show = ShowIdReadsRegistrant(st) ? st.displayColumns : QStringList();
    QStringList quoted;
    for (const QString& c : show)
        quoted << QLatin1Char('"') + c.toLower() + QLatin1Char('"'); // schema names: letters and digits
    const QList<QSqlRecord> rows = QueryRows(
        QStringLiteral(
            "select * from presvo_checkin(?, ?, ?, ?, ?, ?::text[], ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {st.classKey, st.preBooking, cardNo, tailMode, st.saveColumn,
         QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}'), w.indexKey, w.ioType, w.date,
         w.time, ioWay, st.stationNo, st.ntpFlag, st.autoMode, st.classNumber() + st.prevLessonCode,
         st.classNumber() + st.nextLessonCode, st.prevInType, st.prevOutType, temporary});
    const QSqlRecord r = rows.value(0);
    const QString kind = r.value(QStringLiteral("o_kind")).toString();
    const QString card = r.value(QStringLiteral("o_card")).toString();
    if (kind == QLatin1String("pick")) {
        out.kind = CheckInOutcome::Kind::PickList;
        out.pickList = PickListOf(r.value(QStringLiteral("o_picks")).toString().toUtf8());
        return out;
    }
    if (kind == QLatin1String("refused")) {
        refuse(card, out);
        return out;
    }
    if (kind == QLatin1String("both")) {
        bothTypesMessage(r.value(QStringLiteral("o_prev_out")).toString().trimmed(),
                         r.value(QStringLiteral("o_next_in")).toString().trimmed(), out);
        return out;
    }
    w.savedId = r.value(QStringLiteral("o_saved_id")).toString();
    w.indexKey = r.value(QStringLiteral("o_index_key")).toString();
    w.ioType = r.value(QStringLiteral("o_io_type")).toString();
    if (st.autoMode) st.VINDEX_IO = w.indexKey;
    std::optional<FirstRecord> first;
    if (kind == QLatin1String("duplicate"))
        first = FirstRecord{r.value(QStringLiteral("o_rid")).toInt(),
                            r.value(QStringLiteral("o_first_time")).toString(),
                            r.value(QStringLiteral("o_first_way")).toString()};
    else
        out.recordRid = r.value(QStringLiteral("o_rid")).toInt();
    if (!first) AnnounceChange({QStringLiteral("PSIO"), st.classKey, {out.recordRid}});
    st.lastIoType = w.ioType;
    out.savedId = w.savedId;
    photographAndSound(st, grab, w, first, out);
    describe(ShowIdOf(st, card, r.value(QStringLiteral("o_shown")).toString().trimmed()),
             r.value(QStringLiteral("o_name")).toString().trimmed(), w, first, out);
    return out;
}
} // namespace

CheckInOutcome FindByName(const StationState& st, const QString& name)
{
    CheckInOutcome out;
    out.message = preconditionMessage(st);
    if (!out.message.isEmpty()) return out;
    const QString part = name.trimmed();
    // Only a class that takes registrations has names to find (the personnel table is not searched).
    if (st.preBooking && !part.isEmpty())
        for (const auto& [n, id] :
             namesWhere(registrantsOf(st), SqlDialect::of(Con1()).containsText(QStringLiteral("NAME")), part))
            out.pickList << qMakePair(n + QStringLiteral("  ") + id.mid(5, 5), id);
    if (out.pickList.isEmpty()) {
        refuse(part, out);
        out.message = QStringLiteral("(") + part + QStringLiteral(")無此姓名");
        return out;
    }
    out.kind = CheckInOutcome::Kind::PickList;
    return out;
}

CheckInOutcome PresvoOK(StationState& st, const QString& cardNoIn, const QString& ioWay,
                        const FrameGrabber& grab)
{
    CheckInOutcome out;
    out.message = preconditionMessage(st);
    if (!out.message.isEmpty()) return out;
    if (serverCheckIn(Con1())) return checkInOnServer(st, cardNoIn, ioWay, grab);
    QString cardNo = cardNoIn;
    std::optional<DeskRegistrant> resolved;
    if (!resolvePartialIdentity(st, registrantsOf(st), ioWay, cardNo, out, resolved)) return out;
    const DeskRegistrant registrant = resolved ? *resolved : ReadDeskRegistrant(st, cardNo);
    QString name;
    if (!GetIDName(registrant, cardNo, &name, &out.message)) {
        refuse(cardNo, out);
        return out;
    }
    Swipe w = swipeNow(st, ioWay);
    w.savedId = GetSaveId(st, cardNo, registrant);
    if (w.savedId.isEmpty())
        w.savedId =
            cardNo; // a record never goes without an identity (a registrant without the kind's number)
    if (st.autoMode && !automaticType(st, w.savedId, w.date, w.ioType, w.indexKey, out)) return out;
    const std::optional<FirstRecord> first = storeRecord(st, w, out);
    st.lastIoType = w.ioType;
    out.savedId = w.savedId;
    photographAndSound(st, grab, w, first, out);
    addTemporaryRegistrant(st, w, name, registrant);
    describe(GetShowId(st, cardNo, registrant), name, w, first, out);
    return out;
}

QList<QPair<QString, QString>> PickListOf(const QByteArray& json)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& p : QJsonDocument::fromJson(json).array()) {
        const QJsonArray pair = p.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            out << qMakePair(pair.at(0).toString(), pair.at(1).toString());
    }
    return out;
}
