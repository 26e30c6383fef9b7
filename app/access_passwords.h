#pragma once
// The password prompts of the main window. The programming password is asked until it has been
// given right once in the program run; the access password of the settings view every time.
// Cancelling a prompt aborts: the answer is never compared, so cancelling can never stand for an
// empty password. Passwords are compared exactly and never written to any log.

#include <functional>
#include <optional>
#include <string>

#include <QString>

inline const QString C_Caption_ProgPassword =
    QStringLiteral("Для доступа в режим программирования/резервирования");
inline const QString C_Caption_AccessPassword = QStringLiteral("Для записи");
inline const QString C_Prompt_Password = QStringLiteral("Введите пароль");
inline const QString C_Msg_ProgPasswordWrong = QStringLiteral("Пароль неверен.");
inline const QString C_Msg_AccessPasswordWrong = QStringLiteral("Пароль неверен");

enum class PasswordAnswer
{
    Granted,
    Wrong,
    Cancelled
};

// Shows the masked password prompt; the typed text, or nothing when cancelled.
std::optional<QString> askPassword(const QString &caption);

// The programming password of one program run (Password_Enable_prog of the main window).
class ProgrammingPasswordGate
{
public:
    // `expected` gives the programming password in force when asked.
    explicit ProgrammingPasswordGate(std::function<std::string()> expected);

    // Asks unless the right password was given earlier in this run; shows "Пароль неверен."
    // for a wrong answer.
    PasswordAnswer request();
    bool unlocked() const;

private:
    std::function<std::string()> m_expected;
    std::string m_entered; // Password_Enable_prog
};

// Asks the access password (PasswordQZVInt) every time; "Пароль неверен" for a wrong answer.
PasswordAnswer requestAccessPassword();
