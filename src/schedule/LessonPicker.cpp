/*
 * Shows a modal dialog with the lessons of one class and turns the text left in the combo box into
 * a LessonPick. The caller runs activate first: it fills the list for the class key and resets
 * both results, so leaving the dialog without OK keeps the abort text. OK parses the text against
 * that same key and closes the dialog even when no lesson was recognised, so acceptance alone does
 * not mean a choice.
 */
#include "LessonPicker.h"
#include "common/FormWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

LessonPicker::LessonPicker(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog_course"));
    setWindowTitle(QStringLiteral("課程選擇"));
    setModal(true);
    period_ = new QLabel(this);
    period_->setObjectName(QStringLiteral("periodLabel"));
    auto* panel = new QFrame(this);
    panel->setAutoFillBackground(true);
    QPalette yellow = panel->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 160));
    panel->setPalette(yellow);
    lessons_ = NamedCombo("lessonCombo", true, panel);
    lessons_->setMinimumWidth(420);
    lessons_->setAccessibleName(QStringLiteral("課程選擇"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(lessons_);
    auto* ok = NamedButton(QStringLiteral("確定"), "okButton", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &LessonPicker::ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(period_);
    layout->addWidget(panel);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void LessonPicker::activate(const QString& classKey, const QString& firstDay, const QString& lastDay)
{
    classKey_ = classKey;
    lessons_->clear();
    lessons_->addItems(LessonItems(classKey));
    // No line is preselected, and the prompt set next holds no colon, so OK on it gives an
    // unchosen pick.
    lessons_->setCurrentIndex(-1);
    lessons_->setEditText(QStringLiteral("至少選1個課程"));
    text_ = QStringLiteral("abort");
    pick_ = LessonPick();
    period_->setText(QStringLiteral("日期：") + firstDay + QStringLiteral("～") + lastDay);
}

void LessonPicker::ok()
{
    pick_ = PickLesson(lessons_->currentText(), classKey_);
    text_ = pick_.chosen ? pick_.sheetDateText : QStringLiteral("abort");
    accept();
}
