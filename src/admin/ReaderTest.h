#pragma once
// "測試讀卡機": one swipe, and what the desk hears of it with the reader's setup on the screen.
#include <QDialog>
#include <QElapsedTimer>
#include <QList>

#include "common/SwipeDetector.h"

class QLabel;

class ReaderTestDialog : public QDialog
{
    Q_OBJECT
public:
    ReaderTestDialog(int gapLimitMs, QString prefix, bool tabEnds, QWidget* parent = nullptr);
    QString heard() const; // what the box shows

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int gapLimitMs_;
    QString prefix_;
    bool tabEnds_;
    QList<ReaderKey> keys_;
    QElapsedTimer since_;
    QLabel* heard_;
};
