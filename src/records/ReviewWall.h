#pragma once
// "相片審查": the review wall of a class. Each trainee's check-in photographs side by side in time
// order with the lesson, type and time under each, trainees with a flagged photograph first; a
// click enlarges a photograph, where the clerk marks it "本人" or "存疑" with a note.
#include "PhotoReview.h"

#include <QDialog>

class QScrollArea;
class QVBoxLayout;

class ReviewWall : public QDialog
{
    Q_OBJECT
public:
    explicit ReviewWall(const QString& classKey, QWidget* parent = nullptr);
    // Reads the wall; false when the class cannot be read (the message is shown).
    bool activate();
    const QList<ReviewTrainee>& trainees() const { return trainees_; }
    // The mark of a record's photograph, kept in its audit trail, and the wall read again.
    bool markPhoto(int rid, const QString& mark, const QString& note);
    // The enlarged photograph of a record, with its marks (modal).
    void enlarge(const ReviewPhoto& photo);

private:
    void render();
    QWidget* tile(const ReviewPhoto& photo);

    QString classKey_;
    QList<ReviewTrainee> trainees_;
    QScrollArea* scroll_;
};
