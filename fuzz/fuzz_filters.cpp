// Filter boxes of the screens: whatever is typed, its value travels as a parameter and never
// becomes part of the statement's text; and the station's entry field and keypad take any keys.
#include "FuzzSupport.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "station/StationInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = Text(data, size);
    const QString hints[] = {QStringLiteral("IOTYPE"), QStringLiteral("IODATE"), QStringLiteral("Booking->NAME"),
                             QStringLiteral("IDNO")};
    for (const SqlDialect* d : {&SqlDialect::sqlite(), &SqlDialect::postgres()})
        for (const QString& hint : hints) {
            // A marker inside the typed value: if any of the value reached the text, it would too.
            const QList<FilterBox> boxes{
                {typed + QStringLiteral("Zq7xK9") + typed, hint, hint == QLatin1String("IOTYPE")}};
            try {
                const SqlText s = BuildWhereFromFilters(boxes, QStringLiteral("select * from PSIO"),
                                                        QStringLiteral("select IDNO from Booking "),
                                                        QStringLiteral(" IDNO "), *d);
                Require(!s.text.contains(QStringLiteral("Zq7xK9")), "the value is a parameter");
            } catch (const ConvertError&) {
            }
        }
    CheckEntry(typed);
    KeypadBuffer keypad;
    for (const QChar c : typed)
        keypad.press(QString(c));
    return 0;
}
