#include "app/program_settings.h"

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

void LoadProgramSettings()
{
    const platform::IniFile ini(platform::programFolder() + "/" + C_Program_Settings_File);
    // An empty value would unlock programming without a prompt, so it keeps the default.
    const std::string programming = ini.readString(C_Program_Settings_Section, "PasswordProgramm");
    programmingPassword() = programming.empty() ? C_Default_PasswordProgramm : programming;
    const std::string access = ini.readString(C_Program_Settings_Section, "PasswordSetting");
    if (!access.empty())
        setPasswordSetting(access);
    setPasswordSetreplacement(ini.readString(C_Program_Settings_Section, "PasswordSetreplacement"));
    loadWriteGateTexts(ini);
}
