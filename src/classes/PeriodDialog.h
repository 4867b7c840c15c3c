#pragma once
#include "ClassRules.h"

#include <QDialog>

class QLabel;
class QListWidget;

// "期間日期": the days of a long class, ticked when the class meets on them.
class PeriodDialog : public QDialog
{
    Q_OBJECT
public:
    PeriodDialog(QList<PeriodDay> days, QWidget* parent = nullptr);
    QList<PeriodDay> days() const;
    QString countText() const;

private:
    void show(const QList<PeriodDay>& days);
    void apply(const std::function<void(QList<PeriodDay>&)>& change);

    QListWidget* list_;
    QLabel* count_;
    QList<PeriodDay> days_;
};
