// The card reader told by the keys' own times: keys that a busy program takes late in one go are
// a person's when they were typed a person's pace apart; the reader's prefix and a Tab at its end;
// a password box keeps what is typed into it.
#include "station/SwipeFilter.h"
#include "GuiSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
struct Heard {
    QStringList swipes;
    QString box;
};

// The keys ("c" a character, ">" Enter, "\t" Tab) stamped `gapMs` apart, all queued before the
// program looks at any (its loop was blocked), into a focused box.
Heard Type(const QString& keys, int gapMs, const QString& prefix = {}, bool tabEnds = false,
           QLineEdit::EchoMode echo = QLineEdit::Normal)
{
    QWidget window;
    auto* box = new QLineEdit(&window);
    box->setEchoMode(echo);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    Heard out;
    SwipeFilter filter({nullptr, [] { return true; }, [&out](const QString& s) { out.swipes << s; }},
                       nullptr);
    filter.setGapLimit(30);
    filter.setReader(prefix, tabEnds);
    ulong at = 100000;
    for (const QChar c : keys) {
        const int key = c == QLatin1Char('>')    ? Qt::Key_Return
                        : c == QLatin1Char('\t') ? Qt::Key_Tab
                                                 : QKeySequence(QString(c))[0].key();
        const QString text = c == QLatin1Char('>') ? QStringLiteral("\r") : QString(c);
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto* e = new QKeyEvent(type, key, Qt::NoModifier, text);
            e->setTimestamp(at);
            QCoreApplication::postEvent(box, e);
        }
        at += ulong(gapMs);
    }
    QTest::qWait(150); // the program takes them all at once, then the last key's time runs out
    out.box = box->text();
    return out;
}

TEST(SwipeFilter, TellsTheReaderByTheKeysOwnTimes)
{
    const struct {
        const char* name;
        QString keys;
        int gap;
        QString prefix;
        bool tabEnds;
        QLineEdit::EchoMode echo;
        QStringList swipes;
        QString box;
    } cases[] = {
        {"a reader", "0000012345>", 4, {}, false, QLineEdit::Normal, {"0000012345"}, ""},
        {"a person at the limit and 20 ms, taken late",
         "admin12345>",
         50,
         {},
         false,
         QLineEdit::Normal,
         {},
         "admin12345"},
        {"a reader's prefix never reaches the box",
         ";0000012345>",
         4,
         ";%",
         false,
         QLineEdit::Normal,
         {"0000012345"},
         ""},
        {"a reader that ends with Tab", "0000012345\t", 4, {}, true, QLineEdit::Normal, {"0000012345"}, ""},
        {"a password box keeps a burst", "secret1234>", 4, {}, false, QLineEdit::Password, {}, "secret1234"},
    };
    for (const auto& c : cases) {
        const Heard h = Type(c.keys, c.gap, c.prefix, c.tabEnds, c.echo);
        EXPECT_EQ(h.swipes, c.swipes) << c.name;
        EXPECT_EQ(h.box, c.box) << c.name;
    }
}
} // namespace
