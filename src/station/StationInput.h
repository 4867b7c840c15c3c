#pragma once
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>

// The entry field's confirmation: 5 or 10 characters as typed; a name (Chinese characters, through
// the input method) is looked up among the class's registrants; an empty entry is no input at all.
struct EntryCheck {
    bool accepted = false;
    bool ignored = false; // nothing typed: no answer at all
    bool name = false;    // accepted as (part of) a registrant's name
    QString identity;     // trimmed; a ten-character text upper-cased
    QString shown;        // the entry box's text once accepted: a ten-character text upper-cased
    QString message;      // "輸入資料有問題" when refused
};
EntryCheck CheckEntry(const QString& typed);

// The on-screen keypad's buffer: it sends by itself at the fifth key.
class KeypadBuffer
{
public:
    static QString placeholder() { return QStringLiteral("螢幕輸入"); }
    // Returns the identity to send when the buffer is complete, else empty.
    QString press(const QString& key);
    void backSpace();
    void clear();
    QString display() const { return text_; }

private:
    QString text_ = placeholder();
    int expected_ = 5;
};

// The nine rows of the recent panel, newest first. Each row keeps the record it stands for.
struct RecentRow {
    QString text;
    QString savedId;   // the hint
    int recordRid = 0; // 0 for a duplicate: it stands for no record of its own
    QString photoPath;
    bool duplicate = false;
    bool deleted = false; // its record was deleted from this panel
};
class RecentRows
{
public:
    void push(const RecentRow& row);
    const RecentRow& at(int i) const { return rows_[static_cast<size_t>(i)]; }
    // The row of the record is marked deleted (wherever newer rows have pushed it).
    void markDeleted(int recordRid);
    // The row's text on the panel.
    static QString shownText(const RecentRow& row);
    static constexpr int count() { return 9; }

private:
    std::array<RecentRow, 9> rows_;
};

// The waits between tries to reach a server that went away: a few seconds at first, doubling, at
// most a minute.
class ReconnectBackoff
{
public:
    static constexpr int kFirstMs = 2000;
    static constexpr int kMostMs = 60000;
    int next()
    {
        delayMs_ = delayMs_ == 0 ? kFirstMs : std::min(delayMs_ * 2, kMostMs);
        return delayMs_;
    }
    void reset() { delayMs_ = 0; }

private:
    int delayMs_ = 0;
};

// Right click on a row: the record it stands for, still there? Then the confirmation text. A record
// of a sent class is refused here (DbError naming the screen that deletes it). Throws DbError.
QString RecentDeleteQuestion(const RecentRow& row);
// Deletes exactly the row's record.
bool DeleteRecentRecord(const RecentRow& row);
