#include "StationTypes.h"
#include "StationLook.h"
#include "StationRules.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

using namespace station_look;

TypePanel::TypePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("typePanel"));
    setFrameShape(QFrame::Panel);
    paint(this, QColor(0xF0, 0xF0, 0xF0));
    const QString captions[7] = {QStringLiteral("簽到"), QStringLiteral("簽退"), QStringLiteral("午到"),
                                 QStringLiteral("午退"), QStringLiteral("晚到"), QStringLiteral("晚退"),
                                 QStringLiteral("點名")};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QRadioButton(captions[i], this);
        const QString code = QString::fromLatin1(kTypeCodes[i]);
        b->setObjectName(QStringLiteral("typeButton") + code);
        b->setAutoExclusive(false); // "no type chosen" is a state of its own
        b->setFont(face(20));
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        b->setPalette(p);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(QStringLiteral("快速鍵 F%1").arg(i + 1));
        // Each button shows its function key (a card reader never sends them).
        auto* hint = new QLabel(QStringLiteral("F%1").arg(i + 1), b);
        hint->setObjectName(QStringLiteral("typeKey") + code);
        hint->setFont(face(12));
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        paint(hint, QColor(0xF0, 0xF0, 0xF0), Qt::darkGray);
        hint->setAutoFillBackground(false);
        connect(b, &QRadioButton::clicked, this, [this, code, i] { emit chosen(code, i < 6); });
        buttons_[static_cast<size_t>(i)] = b;
    }
    automatic_ = new QCheckBox(QStringLiteral("自動"), this);
    automatic_->setObjectName(QStringLiteral("autoBox"));
    automatic_->setFont(face(18));
    automatic_->setFocusPolicy(Qt::NoFocus);
    connect(automatic_, &QCheckBox::clicked, this, &TypePanel::automaticClicked);
    caption_ = label(QString(), "typePanelCaption", this);
    caption_->setFont(face(16));
    paint(caption_, QColor(0xF0, 0xF0, 0xF0), Qt::red);
}

bool TypePanel::offered(int i) const
{
    return buttons_[static_cast<size_t>(i)]->isVisible();
}

void TypePanel::setCounts(const std::array<int, 6>& counts)
{
    for (int k = 0; k < 6; ++k)
        buttons_[static_cast<size_t>(k)]->setText(TypeButtonCaption(k, counts[static_cast<size_t>(k)]));
}

// Which type buttons are offered, and where; the caption; the choices in hand.
void TypePanel::showTypes(const TypeView& v)
{
    auto shown = [&v](int k) { return k < v.mask.size() && v.mask.at(k) == QLatin1Char('1'); };
    for (int k = 0; k < 6; ++k)
        buttons_[static_cast<size_t>(k)]->setVisible(shown(k));
    const int left1 = 11;
    const int left3 = shown(0) ? left1 + 151 : left1;
    const int left5 = shown(2) ? left3 + 151 : left3;
    int rollLeft = left1;
    if (shown(0)) rollLeft = left1 + 151;
    if (shown(2)) rollLeft = left3 + 151;
    if (shown(4)) rollLeft = left5 + 151;
    const int lefts[6] = {left1, left1, left3, left3, left5, left5};
    for (int k = 0; k < 6; ++k)
        buttons_[static_cast<size_t>(k)]->setGeometry(lefts[k], k % 2 == 0 ? 6 : 36, 145, 28);
    buttons_[6]->setGeometry(rollLeft, 6, 100, 28);
    for (QRadioButton* b : buttons_)
        if (auto* key = b->findChild<QLabel*>()) key->setGeometry(b->width() - 26, 6, 24, 16);
    buttons_[6]->setVisible(v.rollCallVisible);
    automatic_->setGeometry(width() - 80, 36, 75, 28);
    caption_->setGeometry(11, 64, width() - 20, 22);
    if (!v.hasData)
        caption_->setText(QStringLiteral("資料庫無法使用，本站無法簽到退"));
    else
        caption_->setText(v.mask.left(6) == QLatin1String("000000")
                              ? QStringLiteral("本日無課程明細資料 或重選今日課程")
                              : QString());
    for (int i = 0; i < 7; ++i)
        buttons_[static_cast<size_t>(i)]->setChecked(v.chosen == QLatin1String(kTypeCodes[i]));
    automatic_->setChecked(v.automatic);
}
