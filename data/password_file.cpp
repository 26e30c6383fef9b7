#include "data/password_file.h"

#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace {

// The prefix is never compared on reading; only its length matters there.
constexpr std::string_view CodePassword = "qzvmkd;hrtwplxn;bcfgjsyua;\\oeimrdktvqpzn;wshlbcxgyjua";
static_assert(CodePassword.size() == 53);

// Each byte of the password is raised by this offset (mod 256) in the stored form.
constexpr unsigned C_Password_Offset = 6;

const std::string kSection = "Data";

std::string &defaultPassword()
{
    static std::string password = "selvorpass";
    return password;
}

std::string passwordFilePath()
{
    return platform::programFolder() + "/" + std::string(C_Password_File);
}

std::string shifted(std::string_view bytes, unsigned offset)
{
    std::string out(bytes);
    for (char &c : out)
        c = static_cast<char>((static_cast<unsigned char>(c) + offset) & 0xFF);
    return out;
}

// Bytes no one can type at the password prompt: C0 controls, DEL, and 0x98, which has no
// character in Windows-1251 (the code page maps it to a C1 control).
bool hasUntypableByte(std::string_view cp1251)
{
    for (char c : cp1251) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || u == 0x98)
            return true;
    }
    return false;
}

} // namespace

std::string PasswordQZVInt;

const std::string &PasswordSetting()
{
    return defaultPassword();
}

void setPasswordSetting(std::string password)
{
    defaultPassword() = std::move(password);
}

namespace {
// A placeholder for the repository; a deployment sets its own in selvor.ini.
std::string &servicePassword()
{
    static std::string password = "serv17";
    return password;
}
} // namespace

const std::string &PasswordSetreplacement()
{
    return servicePassword();
}

void setPasswordSetreplacement(std::string password)
{
    // An empty password would let an empty answer pass.
    if (!password.empty())
        servicePassword() = std::move(password);
}

std::string GetConvertPassword(std::string_view stored)
{
    const std::string bytes = platform::toCp1251(stored);
    if (bytes.size() <= CodePassword.size())
        return {};
    return platform::fromCp1251(
        shifted(std::string_view(bytes).substr(CodePassword.size()), 256 - C_Password_Offset));
}

std::string convertPassword(std::string_view password)
{
    return platform::fromCp1251(std::string(CodePassword) +
                                shifted(platform::toCp1251(password), C_Password_Offset));
}

std::string passwordProblem(std::string_view password)
{
    if (password.empty())
        return "Пароль не может быть пустым.";
    const std::string bytes = platform::toCp1251(password);
    if (platform::fromCp1251(bytes) != password)
        return "Пароль содержит символы, которые нельзя сохранить.";
    if (hasUntypableByte(bytes))
        return "Пароль содержит управляющие символы.";
    // A stored byte that is NUL, CR or LF would cut the line of the ini file.
    for (char c : shifted(bytes, C_Password_Offset))
        if (c == '\0' || c == '\r' || c == '\n')
            return "Пароль содержит символ, который нельзя сохранить.";
    if (GetConvertPassword(convertPassword(password)) != password)
        return "Пароль содержит символы, которые нельзя сохранить.";
    return {};
}

TPasswordReadResult readPasswordFile()
{
    const std::string path = passwordFilePath();
    const platform::IniFile ini(path);
    if (!ini.readProblem().empty())
        return {PasswordSetting(), "Файл " + path + " не удалось прочитать (" + ini.readProblem() +
                                       "); действует пароль по умолчанию."};
    const std::string stored = ini.readString(kSection, std::string(name_QZV_password));
    if (stored.empty())
        return {PasswordSetting(), {}};
    // A value that decodes to nothing counts as no stored password: an empty access password
    // would let a cancelled prompt open the settings. A value that decodes to characters no one
    // can type was damaged (the program never writes one) and would lock the settings for good;
    // it counts as none as well.
    const std::string password = GetConvertPassword(stored);
    if (password.empty() || hasUntypableByte(platform::toCp1251(password)))
        return {PasswordSetting(),
                "Пароль в файле " + path + " повреждён; действует пароль по умолчанию."};
    return {password, {}};
}

std::string ReadPasswordFromFile()
{
    return readPasswordFile().password;
}

TPasswordWriteResult WritePasswordToFile(std::string_view password)
{
    if (auto problem = passwordProblem(password); !problem.empty())
        return {false, problem};
    platform::IniFile ini(passwordFilePath());
    ini.writeString(kSection, std::string(name_QZV_password), convertPassword(password));
    if (!ini.save())
        return {false, "Unable to write to " + ini.path() + ": " + ini.saveProblem() + "."};
    return {true, {}};
}
