#pragma once
// Settings of the program itself, in "selvor.ini" of the program folder: the built-in passwords
// (programming and access) and the detector's write-enable and write-disable texts, each with its
// default when the file holds none. Not QSettings, so the file reads like the program's other
// ini files.

#include <string>

inline constexpr const char *C_Program_Settings_File = "selvor.ini";
inline constexpr const char *C_Program_Settings_Section = "Passwords";

// The programming password of firmware programming and the settings backup.
const std::string &PasswordProgramm();

// Reads the settings file of the program folder: the programming password, the default access
// password (setPasswordSetting) when the file names one, the service password of the settings
// copy (PasswordSetreplacement), and the write texts ([Protocol]).
// Missing keys keep the defaults.
void LoadProgramSettings();
// The built-in default of the programming password.
std::string defaultPasswordProgramm();
