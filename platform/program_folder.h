#pragma once
// Where the program keeps its files: the folder of the executable when it is writable, else
// $XDG_DATA_HOME/selvor (~/.local/share/selvor); SELVOR_HOME overrides both. Subfolders
// ("features", "archives", "release", "backup") live there. Paths are joined with '/'.

#include <string>

namespace platform {

std::string programFolder();
// The same choice for a given executable folder, for tests of the fall-backs.
std::string programFolderFor(const std::string &executableFolder);
// The named subfolder of the program folder, without creating it.
std::string programSubfolder(const std::string &name);
// Creates the subfolder when missing; false when it cannot be created.
bool ensureSubfolder(const std::string &name);

} // namespace platform
