#pragma once
// The station window's look, shared by its building and its controller: the sizes of its parts,
// the type codes of its buttons, and the makers of its labels and buttons.
#include "StationPanels.h"
#include "common/FormWidgets.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace station_look
{
inline const char* const kTypeCodes[7] = {"0", "1", "2", "3", "4", "5", "9"};
inline const int kRowTops[9] = {0, 279, 328, 377, 427, 477, 522, 572, 622};
inline const int kCompanyHeight = 40;
inline const int kCaptionHeight = 36;
inline const int kTypePanelHeight = 90;
inline const int kHeaderHeight = 24;
inline const int kVideoWidth = 336;
inline const int kVideoHeight = 252;

inline void paint(QWidget* w, const QColor& background, const QColor& text = Qt::black)
{
    PaintPanel(w, background, text);
}

inline QFont face(int pixels)
{
    QFont f(QStringLiteral("微軟正黑體"));
    f.setPixelSize(pixels);
    return f;
}

inline QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}

// Station buttons never take the focus from the entry field.
inline QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    QPushButton* b = NamedButton(text, name, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace station_look
