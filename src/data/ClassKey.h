#pragma once
// The key of a class: its number (`CourseId`, trimmed) followed by its two-digit batch (`Echelon`).
// Lessons and registrants carry the key as INDEX_KEY; check-in records carry the class number
// followed by the lesson's code, so the records of a class are found by its number.
#include <QString>
#include <QVariantList>

class ClassKey
{
public:
    ClassKey() = default;
    explicit ClassKey(const QString& text) : text_(text.trimmed()) {}

    const QString& text() const { return text_; }
    // The class number: the key's first ClassNoLength characters (setting 課程編號長度), trimmed.
    QString classNumber() const;

    // The condition on Courses that matches the class's row, with text() as its parameter.
    static QString coursesCondition() { return QStringLiteral("trim(CourseId) || Echelon = ?"); }
    // The parameters of "INDEX_KEY >= ? and INDEX_KEY < ?" for the rows that carry the key
    // (lessons, registrants), and for those that carry the number (check-in records).
    QVariantList keyRange() const;
    QVariantList numberRange() const;

private:
    QString text_;
};

// The key of the class row of that number and batch.
QString ClassKeyOf(const QString& courseId, const QString& echelon);
// The batch as two digits of its numeric value (blank counts as 0).
QString TwoDigitEchelon(const QString& echelon);
