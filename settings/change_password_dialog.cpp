/*
 * Changes the access password from two entries in a non-modal dialog. The button hands both texts
 * to changeAccessPassword, which checks them, writes the password file, reads it back and only
 * then updates PasswordQZVInt. The dialog shows the resulting message, and it clears and hides
 * itself only on success, so a refused entry stays on screen for another try.
 */
#include "settings/change_password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/password_file.h"
#include "platform/dialogs.h"

PasswordChangeResult changeAccessPassword(const QString &edit1, const QString &edit2)
{
    PasswordChangeResult result;
    // The mismatch check comes first, so two different entries, one of them empty, report that the
    // passwords differ rather than that one is empty.
    if (edit1 != edit2) {
        result.message = C_Msg_PasswordsDiffer;
        return result;
    }
    if (edit1.isEmpty()) {
        result.message = C_Msg_PasswordEmpty;
        return result;
    }
    const std::string password = edit1.toStdString();
    // Taken before writing, so the file can be given its old content back if the read-back fails.
    const std::string previous = PasswordQZVInt;
    const TPasswordWriteResult written = WritePasswordToFile(password);
    if (!written.ok) {
        result.message = C_Msg_PasswordNotSet;
        if (!written.message.empty())
            result.message += QLatin1Char(' ') + QString::fromStdString(written.message);
        return result;
    }
    const std::string readBack = ReadPasswordFromFile();
    // A write that reports success is still checked; the password takes effect only when the file
    // yields exactly the same text.
    if (readBack != password) {
        // Put the old password back, so the next start does not read the bad one.
        WritePasswordToFile(previous);
        result.message = C_Msg_PasswordNotSet;
        return result;
    }
    // Only here does the running program adopt the new password; every earlier return leaves
    // PasswordQZVInt as it was and keepOpen true.
    PasswordQZVInt = readBack;
    result.changed = true;
    result.keepOpen = false;
    result.message = C_Msg_PasswordSet;
    return result;
}

TfmChengePassword::TfmChengePassword(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(C_Caption_ChangePassword);
    setModal(false);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Установить новый пароль"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите новый пароль"), this));
    layout->addWidget(Edit1);
    layout->addWidget(new QLabel(QStringLiteral("Подтвердите пароль"), this));
    layout->addWidget(Edit2);
    layout->addWidget(SpeedButton1, 0, Qt::AlignHCenter);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmChengePassword::SpeedButton1Click);
}

void TfmChengePassword::SpeedButton1Click()
{
    const PasswordChangeResult result = changeAccessPassword(Edit1->text(), Edit2->text());
    platform::showMessage(result.message);
    // keepOpen is false only after a successful change; on any refusal both entries stay so they
    // can be corrected.
    if (!result.keepOpen) {
        Edit1->clear();
        Edit2->clear();
        hide(); // closing only hides: the settings window owns the dialog
    }
}
