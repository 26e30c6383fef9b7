#pragma once
// TfmChengePassword: the change of the access password, opened (not modally) by the settings
// window. The new password is stored in the password file and read back; it takes effect only
// when it reads back equal, so a password the file cannot hold never locks the user out.

#include <QDialog>
#include <QString>

class QLineEdit;
class QToolButton;

inline const QString C_Caption_ChangePassword =
    QStringLiteral("Смена пароля доступа к функциям ограниченного доступа ЖЗВ");
inline const QString C_Msg_PasswordsDiffer =
    QStringLiteral("Пароли не совпадают. Повторите ввод пароля.");
inline const QString C_Msg_PasswordSet = QStringLiteral("Установлен новый пароль.");
inline const QString C_Msg_PasswordEmpty =
    QStringLiteral("Пароль не может быть пустым. Повторите ввод пароля.");
inline const QString C_Msg_PasswordNotSet = QStringLiteral("Пароль не установлен.");

struct PasswordChangeResult
{
    bool changed = false;
    QString message;      // the message to show
    bool keepOpen = true; // the dialog stays open for another try
};

// Stores `edit1` as the new access password when both entries agree, and updates PasswordQZVInt
// only when the file reads back the same password.
PasswordChangeResult changeAccessPassword(const QString &edit1, const QString &edit2);

class TfmChengePassword : public QDialog
{
    Q_OBJECT

public:
    explicit TfmChengePassword(QWidget *parent = nullptr);

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QToolButton *SpeedButton1;

    void SpeedButton1Click();
};
