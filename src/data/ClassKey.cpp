/*
 * Builds class keys from number and batch, and turns a key, or just its number, into prefix bounds
 * for queries.
 */
#include "ClassKey.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/Sql.h"

QString ClassKey::classNumber() const
{
    return text_.left(appState().ClassNoLength).trimmed();
}

QVariantList ClassKey::keyRange() const
{
    return PrefixRange(text_);
}

QVariantList ClassKey::numberRange() const
{
    return PrefixRange(classNumber());
}

QString ClassKeyOf(const QString& courseId, const QString& echelon)
{
    return courseId.trimmed() + TwoDigitEchelon(echelon);
}

QString TwoDigitEchelon(const QString& echelon)
{
    // Going through the integer gives "3" and "03" the same batch text, hence the same key.
    return PadNumber(SafeStrToInt(echelon), 2);
}
