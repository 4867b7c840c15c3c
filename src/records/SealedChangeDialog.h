#pragma once
// "送件後更正": the administration password and the reason a change of a sealed class's records
// needs. The box stays open on a refusal (told through the dialogs seam) until the clerk gives
// what the rule accepts or cancels.
#include "ClassSeal.h"

#include <QDialog>
#include <optional>

class QLineEdit;

class SealedChangeDialog : public QDialog
{
    Q_OBJECT
public:
    SealedChangeDialog(const ClassSealRow& seal, QWidget* parent = nullptr);
    SealedChange given() const;

private:
    void ok();

    QLineEdit* password_ = nullptr; // none when no password is set
    QLineEdit* reason_ = nullptr;
};

// The authority for changing a record of the class number: an empty one without asking when the
// class was never sealed; nothing when the clerk cancelled. Throws DbError.
std::optional<SealedChange> AskSealedChange(const QString& classNo, QWidget* parent);
// The same for the record `rid`'s class.
std::optional<SealedChange> AskSealedChangeOfRecord(int rid, QWidget* parent);
