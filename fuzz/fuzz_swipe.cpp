// The card reader's key stream with the keys' own times: each input byte pair is a key and the
// gap before it (a byte of 0 is Enter, 1 another key, 2 an expiry). Whatever comes, a swipe is
// at least four identity characters and nothing else, none of the reader's prefix, and Enter
// leaves nothing held; the reader test shows what was typed as it is.
#include "FuzzSupport.h"
#include "common/SwipeDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    SwipeDetector d(1 + data[0] % 100);
    const QString prefix = QStringLiteral(";%");
    qint64 at = 0;
    for (size_t i = 1; i + 1 < size; i += 2) {
        at += data[i + 1];
        const QChar c(static_cast<char16_t>(data[i]));
        SwipeStep s;
        if (data[i] == 0)
            s = d.enter(at);
        else if (data[i] == 1)
            s = d.other(at);
        else if (data[i] == 2)
            s = d.expire(at);
        else if (prefix.contains(c) && !d.holdingIdentity())
            s = d.prefix(at);
        else if (SwipeDetector::isIdentityChar(c))
            s = d.key(c, at);
        else
            s = d.other(at);
        if (!s.swipe.isEmpty()) {
            Require(s.swipe.size() >= SwipeDetector::kShortest, "a swipe is four characters at least");
            for (const QChar k : s.swipe)
                Require(SwipeDetector::isIdentityChar(k), "a swipe holds identity characters only");
        }
        if (data[i] == 0) Require(!d.holding(), "Enter leaves nothing held");
    }
    QList<ReaderKey> keys;
    QString typed;
    bool ended = false;
    for (size_t i = 1; i < size; ++i) {
        keys.append({data[i] == 0 ? QChar() : QChar(static_cast<char16_t>(data[i])), qint64(i) * data[0]});
        ended = ended || data[i] == 0;
        if (!ended) typed += QChar(static_cast<char16_t>(data[i]));
    }
    const ReaderHeard heard = HearReader(keys, 30, prefix, data[0] % 2 == 1);
    Require(heard.text.startsWith(QStringLiteral("聽到：") + typed + QStringLiteral("（")),
            "what the reader typed is shown as it is");
    return 0;
}
