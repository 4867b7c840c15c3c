// Telling a card reader's burst from a person's typing, by the gaps between keys alone.
#include "common/SwipeDetector.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace
{
// Keys as "c@ms" separated by blanks: a character, '>' for Enter, '#' for any other key.
struct Outcome {
    QStringList swipes;
    int releases = 0;
    QString heldAtEnd;
};

Outcome Feed(const char* keys, int gapLimit = SwipeDetector::kDefaultGapMs)
{
    SwipeDetector d(gapLimit);
    Outcome out;
    for (const QString& k : QString::fromLatin1(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar c = k.at(0);
        const qint64 at = k.mid(2).toLongLong();
        const SwipeStep s = c == QLatin1Char('>')   ? d.enter(at)
                            : c == QLatin1Char('#') ? d.other(at)
                            : c == QLatin1Char('~') ? d.expire(at)
                                                    : d.key(c, at);
        out.releases += s.releaseHeld ? 1 : 0;
        if (!s.swipe.isEmpty()) out.swipes << s.swipe;
    }
    out.heldAtEnd = d.held();
    return out;
}

TEST(SwipeDetector, TellsABurstFromAPersonsTyping)
{
    const struct {
        const char* name;
        const char* keys;
        int gapLimit;
        QStringList swipes;
        int releases;
    } cases[] = {
        {"a card reader", "0@0 0@4 0@8 0@12 1@16 >@20", 30, {"00001"}, 0},
        {"a ten-character card", "B@0 1@3 2@6 0@9 0@12 0@15 0@18 0@21 0@24 8@27 >@30", 30, {"B120000008"}, 0},
        {"two swipes in a row",
         "0@0 0@4 0@8 0@12 1@16 >@20 1@500 2@504 3@508 4@512 5@516 >@520",
         30,
         {"00001", "12345"},
         0},
        // A person: each key waits alone and goes back at the next (or at its time).
        {"a person", "0@0 0@150 0@300 0@450 1@600 >@750", 30, {}, 5},
        {"a person's quick pair", "1@0 2@10 ~@45 3@200 >@350", 30, {}, 2},
        {"a pause inside", "0@0 0@4 0@8 0@60 1@64 >@68", 30, {}, 2},
        {"too short for a card", "1@0 2@4 3@8 >@12", 30, {}, 1},
        {"an Enter that comes late", "0@0 0@4 0@8 0@12 1@16 >@60", 30, {}, 1},
        {"another key inside", "0@0 0@4 #@8 0@12 1@16 >@20", 30, {}, 2},
        {"a slower reader, a longer limit", "0@0 0@40 0@80 0@120 1@160 >@200", 60, {"00001"}, 0},
        {"the gap limit itself is a pause", "0@0 0@30 0@60 0@90 1@120 >@150", 30, {}, 5},
    };
    for (const auto& c : cases) {
        const Outcome o = Feed(c.keys, c.gapLimit);
        EXPECT_EQ(o.swipes, c.swipes) << c.name;
        EXPECT_EQ(o.releases, c.releases) << c.name;
        EXPECT_TRUE(o.heldAtEnd.isEmpty()) << c.name; // Enter always ends what was held
    }
}

TEST(SwipeDetector, HeldKeysExpireAtTheGapLimit)
{
    SwipeDetector d;
    d.key(QLatin1Char('7'), 100);
    EXPECT_FALSE(d.expired(129));
    EXPECT_FALSE(d.expire(129).releaseHeld);
    EXPECT_TRUE(d.expired(130));
    EXPECT_TRUE(d.expire(130).releaseHeld);
    EXPECT_FALSE(d.holding());
    for (const QChar c : QStringLiteral("aZ09"))
        EXPECT_TRUE(SwipeDetector::isIdentityChar(c)) << int(c.unicode());
    for (const QChar c : QStringLiteral(" -/王Ａ"))
        EXPECT_FALSE(SwipeDetector::isIdentityChar(c)) << int(c.unicode());
}
} // namespace

namespace
{
// "測試讀卡機": what the desk hears of one swipe, with the reader's setup.
TEST(SwipeDetector, TheReaderTestSaysWhatTheDeskHears)
{
    const auto keys = [](const QString& typed, int gap) {
        QList<ReaderKey> out;
        for (qsizetype i = 0; i <= typed.size(); ++i)
            out.append({i < typed.size() ? typed[i] : QChar(), 1000 + i * gap});
        return out;
    };
    const ReaderHeard reader =
        HearReader(keys(QStringLiteral(";0000012345"), 5), 30, QStringLiteral(";"), false);
    EXPECT_EQ(reader.identity, QStringLiteral("0000012345"));
    EXPECT_EQ(reader.text,
              QStringLiteral("聽到：;0000012345（Enter）\n按鍵間隔：5、5、5、5、5、5、5、5、5、5、5 毫秒"
                             "（最長 5，上限 30）\n判定：讀卡機刷卡，識別 0000012345"));
    const ReaderHeard person = HearReader(keys(QStringLiteral("A123456789"), 80), 30, QString(), true);
    EXPECT_EQ(person.identity, QString());
    EXPECT_TRUE(person.text.endsWith(QStringLiteral("判定：人工輸入，不是讀卡機刷卡")))
        << person.text.toStdString();
    EXPECT_TRUE(person.text.contains(QStringLiteral("（Tab）")));
    // What a reader types is shown as it is, never read as a place of the text (the fuzzer's finding).
    const ReaderHeard placeholder = HearReader(keys(QStringLiteral("%1%2%3"), 90), 30, QString(), false);
    EXPECT_TRUE(placeholder.text.startsWith(QStringLiteral("聽到：%1%2%3（Enter）")))
        << placeholder.text.toStdString();
}
} // namespace
