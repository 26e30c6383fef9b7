#include "app/program_settings.h"

#include <optional>

#include "data/password_file.h"
#include "link/command_set.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace {
// A placeholder for the repository; a deployment sets its own in selvor.ini.
constexpr const char *C_Default_PasswordProgramm = "selvor1";

std::string &programmingPassword()
{
    static std::string password = C_Default_PasswordProgramm;
    return password;
}
} // namespace

const std::string &PasswordProgramm()
{
    return programmingPassword();
}

std::string defaultPasswordProgramm()
{
    return C_Default_PasswordProgramm;
}

namespace {

// A character no one can type at a password prompt: C0 controls, DEL and the C1 controls
// (U+0080 to U+009F, in UTF-8 C2 80 to C2 9F).
bool hasControlCharacter(const std::string &utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> LoadProgramSettings()
{
    std::vector<std::string> problems;
    const platform::IniFile ini(platform::programFolder() + "/" + C_Program_Settings_File);
    if (!ini.readProblem().empty())
        problems.push_back("Файл " + ini.path() + " не прочитан: " + ini.readProblem() +
                           ". Действуют встроенные пароли и тексты записи.");

    // A password is used only when it can be typed at the prompt: one with a control character
    // would refuse every answer for the whole run. An empty one would let an empty answer pass.
    auto password = [&](const char *key, const char *insteadText) -> std::optional<std::string> {
        if (!ini.valueExists(C_Program_Settings_Section, key))
            return std::nullopt;
        const std::string value = ini.readString(C_Program_Settings_Section, key);
        const char *why = value.empty()                ? "пуст"
                          : hasControlCharacter(value) ? "содержит управляющие символы"
                                                       : nullptr;
        if (!why)
            return value;
        problems.push_back(std::string("В файле ") + ini.path() + " пароль " + key + " " + why +
                           ". " + insteadText);
        return std::nullopt;
    };
    const auto programming =
        password("PasswordProgramm", "Действует встроенный пароль программирования.");
    programmingPassword() = programming ? *programming : C_Default_PasswordProgramm;
    if (const auto access = password("PasswordSetting", "Действует встроенный пароль доступа."))
        setPasswordSetting(*access);
    if (const auto service =
            password("PasswordSetreplacement", "Действует встроенный сервисный пароль."))
        setPasswordSetreplacement(*service);

    // The texts themselves are secrets of the protocol: the message names only the key.
    for (const char *key : {"WriteEnable", "WriteDisable"}) {
        if (!ini.valueExists("Protocol", key))
            continue;
        if (!writeGateTextValid(ini.readString("Protocol", key)))
            problems.push_back(std::string("В файле ") + ini.path() + " текст " + key +
                               " не годится: нужны 19 символов (фраза, пробел и шестизначный "
                               "код). Действует встроенный текст.");
    }
    loadWriteGateTexts(ini);
    return problems;
}
