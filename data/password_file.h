#pragma once
// The program's access password, kept lightly disguised in "strcode.ini" of the program folder:
// key QZVPss of section Data holds a fixed 53-character prefix followed by the password's
// Windows-1251 bytes, each raised by a fixed offset.

#include <string>
#include <string_view>

inline constexpr std::string_view C_Password_File = "strcode.ini";
inline constexpr std::string_view name_QZV_password = "QZVPss";

// The default access password, used whenever the file holds none; a setting of the program.
const std::string &PasswordSetting();
void setPasswordSetting(std::string password);

// The service password that guards the copy of the settings inside a detector
// (PasswordSetreplacement): a setting of the program with a placeholder default, compared
// exactly and never logged.
const std::string &PasswordSetreplacement();
void setPasswordSetreplacement(std::string password);

// The current access password (UTF-8).
extern std::string PasswordQZVInt;

// Stored text (UTF-8 as read from the file) to password, and back.
std::string GetConvertPassword(std::string_view stored);
std::string convertPassword(std::string_view password);

// Why a password cannot be stored so that it reads back the same; empty when it can.
std::string passwordProblem(std::string_view password);

// The stored password, or PasswordSetting() when the file, key or decoded password is empty or
// the decoded password holds characters no one can type (a damaged value).
std::string ReadPasswordFromFile();

struct TPasswordReadResult
{
    std::string password; // as ReadPasswordFromFile gives it
    std::string message;  // why a stored value was not used; empty when none was damaged
};
// The same, telling a damaged or unreadable file from an absent one.
TPasswordReadResult readPasswordFile();

struct TPasswordWriteResult
{
    bool ok = false;
    std::string message; // why nothing was written; empty when ok
};
// Refuses an empty password or one that would not read back the same, before writing anything;
// keeps every other key of the file.
TPasswordWriteResult WritePasswordToFile(std::string_view password);
