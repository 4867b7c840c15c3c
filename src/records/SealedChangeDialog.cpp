/*
 * Asks for the password and the reason that a change to a sealed class requires, and hands them
 * back as a SealedChange. The AskSealedChange functions look up the seal and open the box only
 * when there is one; ok() puts each attempt to AuthorityRefusal, so an accepted box has already
 * passed the rule. Callers must tell an empty SealedChange (nothing was needed) from nullopt (the
 * clerk cancelled).
 */
#include "SealedChangeDialog.h"
#include "AuditChain.h"

#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/Sql.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SealedChangeDialog::SealedChangeDialog(const ClassSealRow& seal, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SealedChangeDlg"));
    setWindowTitle(kSealedChangeOperation);
    setModal(true);
    auto* text =
        new QLabel(QStringLiteral("講習 %1 已於 %2 送件，更正須輸入系統管理密碼與原因，並列入下次送件。")
                       .arg(seal.classNo, seal.sealedAt),
                   this);
    text->setWordWrap(true);
    auto* form = new QFormLayout;
    // password_ stays null when no hash is stored, so its later uses have to test it.
    if (!StoredAdminPasswordHash().isEmpty()) {
        password_ = NamedLineEdit("password", this);
        password_->setEchoMode(QLineEdit::Password);
        password_->setAccessibleName(QStringLiteral("系統管理密碼"));
        form->addRow(QStringLiteral("系統管理密碼："), password_);
    }
    reason_ = NamedLineEdit("reason", this);
    reason_->setAccessibleName(QStringLiteral("更正原因"));
    reason_->setMaxLength(200);
    form->addRow(QStringLiteral("更正原因："), reason_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, [this] { ok(); }));
    // Taken after the layout is in place, since the height differs with the password row.
    resize(460, sizeHint().height());
}

SealedChange SealedChangeDialog::given() const
{
    // The reason is trimmed, so blanks alone count as none; the password is passed exactly as
    // typed.
    return {password_ ? password_->text() : QString(), reason_->text().trimmed()};
}

void SealedChangeDialog::ok()
{
    // The box opens only for a sealed class.
    const QString refusal = AuthorityRefusal(given());
    if (refusal.isEmpty()) return accept();
    // The focus is chosen by comparing the refusal's wording, so this text and AuthorityRefusal's
    // must change together.
    appState().dialogs->error(refusal);
    (refusal == QStringLiteral("密碼錯誤") && password_ ? password_ : reason_)->setFocus();
}

std::optional<SealedChange> AskSealedChange(const QString& classNo, QWidget* parent)
{
    const ClassSealRow seal = SealOf(classNo);
    if (!seal.sealed()) return SealedChange{};
    SealedChangeDialog box(seal, parent);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.given();
}

std::optional<SealedChange> AskSealedChangeOfRecord(int rid, QWidget* parent)
{
    return AskSealedChange(
        AuditClassNo(
            QueryScalar(QStringLiteral("select INDEX_KEY from PSIO where RID = ?"), {rid}).toString()),
        parent);
}
