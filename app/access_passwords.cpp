/*
 * Both password checks go through askPassword's masked prompt. ProgrammingPasswordGate keeps the
 * last answer and compares it with the expected password, fetched anew at each check, so a change
 * to that password locks the gate again. requestAccessPassword keeps nothing and compares with
 * PasswordQZVInt every time.
 */
#include "app/access_passwords.h"

#include "data/password_file.h"
#include "platform/dialogs.h"

std::optional<QString> askPassword(const QString &caption)
{
    return platform::dialogs().input(caption, C_Prompt_Password, QString(), true);
}

ProgrammingPasswordGate::ProgrammingPasswordGate(std::function<std::string()> expected)
    : m_expected(std::move(expected))
{}

bool ProgrammingPasswordGate::unlocked() const
{
    return m_entered == m_expected();
}

PasswordAnswer ProgrammingPasswordGate::request()
{
    // A stored right answer skips the prompt altogether.
    if (unlocked())
        return PasswordAnswer::Granted;
    const std::optional<QString> answer = askPassword(C_Caption_ProgPassword);
    if (!answer)
        return PasswordAnswer::Cancelled;
    // A wrong answer also replaces the stored one, so the gate stays locked until a right one is
    // given.
    m_entered = answer->toStdString();
    if (unlocked())
        return PasswordAnswer::Granted;
    platform::showMessage(C_Msg_ProgPasswordWrong);
    return PasswordAnswer::Wrong;
}

PasswordAnswer requestAccessPassword()
{
    const std::optional<QString> answer = askPassword(C_Caption_AccessPassword);
    if (!answer)
        return PasswordAnswer::Cancelled;
    if (answer->toStdString() != PasswordQZVInt) {
        platform::showMessage(C_Msg_AccessPasswordWrong);
        return PasswordAnswer::Wrong;
    }
    return PasswordAnswer::Granted;
}
