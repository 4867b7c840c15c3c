/*
 * Sorts typed text into ignored, name, refused or accepted, gathers keypad presses into an
 * identity, and keeps the recent rows with the deletion of the record behind one of them. Deleting
 * takes two steps: RecentDeleteQuestion() reads the record and gives the text to ask, and
 * DeleteRecentRecord() looks the record up again, since it may be gone by the time of the answer.
 */
#include "StationInput.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/RecordChanges.h"

#include <QSqlRecord>

EntryCheck CheckEntry(const QString& typed)
{
    EntryCheck out;
    if (typed.trimmed().isEmpty()) {
        out.ignored = true;
        return out;
    }
    if (std::any_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.unicode() > 127; })) {
        out.accepted = out.name = true;
        out.identity = out.shown = typed.trimmed();
        return out;
    }
    // Counted before trimming: "12345 " has six characters and is refused.
    if (typed.size() != 5 && typed.size() != 10) {
        out.message = QStringLiteral("輸入資料有問題");
        return out;
    }
    out.accepted = true;
    out.shown = typed.size() == 10 ? typed.toUpper() : typed;
    out.identity = out.shown.trimmed();
    return out;
}

QString KeypadBuffer::press(const QString& key)
{
    // The placeholder has four characters, so left in place it would reach the expected five with
    // the first key and be sent.
    if (text_ == placeholder()) text_.clear();
    text_ += key.trimmed();
    if (text_.size() != expected_) return {};
    const QString send = text_.trimmed();
    text_ = placeholder();
    return send;
}

void KeypadBuffer::backSpace()
{
    if (text_ != placeholder()) text_.chop(1);
    if (text_.isEmpty()) text_ = placeholder();
}

void KeypadBuffer::clear()
{
    text_ = placeholder();
}

void RecentRows::push(const RecentRow& row)
{
    // From the oldest end, so that each row is copied before it is overwritten; the last one drops
    // out.
    for (size_t i = rows_.size() - 1; i > 0; --i)
        rows_[i] = rows_[i - 1];
    rows_[0] = row;
}

void RecentRows::markDeleted(int recordRid)
{
    // Duplicates and unfilled rows carry 0, so without the test for it they would all be marked at
    // once.
    for (RecentRow& r : rows_)
        if (recordRid != 0 && r.recordRid == recordRid) r.deleted = true;
}

QString RecentRows::shownText(const RecentRow& row)
{
    return row.deleted ? row.text + QStringLiteral("  已刪除") : row.text;
}

QString RecentDeleteQuestion(const RecentRow& row)
{
    if (row.savedId.isEmpty() || row.recordRid == 0 || row.deleted) return {};
    const QList<QSqlRecord> record =
        QueryRows(QStringLiteral("select INDEX_KEY from PSIO where RID = ?"), {row.recordRid});
    if (record.isEmpty()) return {};
    // A sent class's record is deleted with the password and a reason, which the desk does not ask.
    if (SealOf(AuditClassNo(record[0].value(0).toString())).sealed())
        throw DbError(QStringLiteral("本講習已送件，此紀錄請由「刷卡明細資料」刪除"));
    return row.text + QLatin1Char('\n') + QStringLiteral("紀錄是否確定刪除?");
}

bool DeleteRecentRecord(const RecentRow& row)
{
    if (row.recordRid == 0) return false;
    try {
        // Only the record the row shows, and with its audit row.
        if (QueryScalar(QStringLiteral("select count(*) from PSIO where RID = ? and IDNO = ?"),
                        {row.recordRid, row.savedId})
                .toInt() == 0)
            return false;
        return DeleteStationRecordAudited(row.recordRid, appState().StationNo,
                                          FormatDateText(QStringLiteral("YYYMMDD"), Now()));
    } catch (const DbError&) {
        // To the caller a failed delete looks just like a record no longer there.
        return false;
    }
}
