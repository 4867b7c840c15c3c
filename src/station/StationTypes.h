#pragma once
// The station's type buttons and their counts, a part of the station window: "簽到" to "晚退"
// with today's counts, "點名", "自動", the panel's caption, and the function keys' hints. It never
// takes the keyboard; a click or a function key is the clerk's choice, told to the window.
#include <QFrame>
#include <QString>
#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;

// What the panel shows: the types the day offers ("1" per offered type of "0".."5"), roll call,
// whether the desk can record, the type in hand and the automatic mode.
struct TypeView {
    QString mask;
    bool rollCallVisible = false;
    bool hasData = false;
    QString chosen;
    bool automatic = false;
};

class TypePanel : public QFrame
{
    Q_OBJECT
public:
    explicit TypePanel(QWidget* parent);
    void showTypes(const TypeView& view);
    // The counts of types "0".."5" in the buttons' captions.
    void setCounts(const std::array<int, 6>& counts);
    // Button i ("0".."5", then "9") is offered now.
    bool offered(int i) const;

signals:
    // The clerk's click on a type (`byClerk` false for roll call, whose click is no refusal's cause).
    void chosen(const QString& ioType, bool byClerk);
    void automaticClicked();

private:
    std::array<QRadioButton*, 7> buttons_{};
    QCheckBox* automatic_;
    QLabel* caption_;
};
