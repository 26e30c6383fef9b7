#pragma once
// Settings of the program itself, in "selvor.ini" of the program folder: the built-in passwords
// (programming and access) and the detector's write-enable and write-disable texts, each with its
// default when the file holds none. Not QSettings, so the file reads like the program's other
// ini files.

#include <string>
#include <vector>

inline constexpr const char *C_Program_Settings_File = "selvor.ini";
inline constexpr const char *C_Program_Settings_Section = "Passwords";

// The programming password of firmware programming and the settings backup.
const std::string &PasswordProgramm();

// Reads the settings file of the program folder: the programming password, the default access
// password (setPasswordSetting) when the file names one, the service password of the settings
// copy (PasswordSetreplacement), and the write texts ([Protocol]).
// Missing keys keep the defaults. A value that cannot be used (a password no one can type, a
// write text of the wrong form) keeps its default too; the result names each such value and
// what applies instead, one message a value, for the user at start. A file that cannot be read
// gives one message and keeps every default.
std::vector<std::string> LoadProgramSettings();
// The built-in default of the programming password.
std::string defaultPasswordProgramm();
