#include "Fonts.h"

#include <QApplication>
#include <QFont>

void InstallFontSubstitutions()
{
    const QString sans = QStringLiteral("Noto Sans CJK TC");
    const QString script = QStringLiteral("AR PL UKai TW");
    for (const char* face : {"新細明體", "細明體", "微軟正黑體", "PMingLiU", "MingLiU", "Microsoft JhengHei",
                             "Tahoma", "MS Sans Serif"})
        QFont::insertSubstitution(QString::fromUtf8(face), sans);
    for (const char* face : {"標楷體", "DFKai-SB"})
        QFont::insertSubstitution(QString::fromUtf8(face), script);
    QFont base(sans, 11);
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);
}
