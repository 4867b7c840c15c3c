#pragma once
#include "LessonRules.h"

#include <QDialog>

class QComboBox;
class QLabel;

// "課程選擇": the report screen asks which lesson of the class in hand to print.
class LessonPicker : public QDialog
{
    Q_OBJECT
public:
    explicit LessonPicker(QWidget* parent = nullptr);
    // Fills the lessons of the class and shows the period "日期：first～last".
    void activate(const QString& classKey, const QString& firstDay, const QString& lastDay);
    // "abort" until OK is pressed on a lesson; then the sheet date text.
    QString textResult() const { return text_; }
    LessonPick pick() const { return pick_; }

private:
    void ok();

    QString classKey_;
    QComboBox* lessons_;
    QLabel* period_;
    QString text_ = QStringLiteral("abort");
    LessonPick pick_;
};
