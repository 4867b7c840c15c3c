/*
 * Redirects the font names used by screens and sheets to installed faces. Screens get this through
 * Qt's substitution table and the application font, while printing asks for the installed name
 * directly; both take the script and Arial replacements from the same constants.
 */
#include "Fonts.h"

#include <QApplication>
#include <QFont>

namespace
{
const char* const kScript = "AR PL UKai TW";
const char* const kArial = "Liberation Sans";
} // namespace

void InstallFontSubstitutions()
{
    const QString sans = QStringLiteral("Noto Sans CJK TC");
    const QString script = QString::fromLatin1(kScript);
    for (const char* face : {"新細明體", "細明體", "微軟正黑體", "PMingLiU", "MingLiU", "Microsoft JhengHei",
                             "Tahoma", "MS Sans Serif"})
        QFont::insertSubstitution(QString::fromUtf8(face), sans);
    for (const char* face : {"標楷體", "DFKai-SB"})
        QFont::insertSubstitution(QString::fromUtf8(face), script);
    QFont::insertSubstitution(QStringLiteral("Arial"), QString::fromLatin1(kArial));
    QFont base(sans, 11);
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);
}

QString PrintFamily(const QString& family)
{
    // The mark of the vertical form is dropped before the comparison, so a name such as "@Arial"
    // is also mapped, and an unmapped name comes back without its mark.
    const QString face = family.startsWith(QLatin1Char('@')) ? family.mid(1) : family;
    if (face == QStringLiteral("標楷體") || face == QStringLiteral("DFKai-SB"))
        return QString::fromLatin1(kScript);
    if (face == QStringLiteral("Arial")) return QString::fromLatin1(kArial);
    return face;
}
