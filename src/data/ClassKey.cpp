/*
 * Turns a class key into its class number and into PrefixRange parameters for key searches.
 */
#include "ClassKey.h"

#include "common/AppState.h"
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
