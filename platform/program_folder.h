#pragma once
// Where the program keeps its files: the folder of the executable when it is writable, else
// $XDG_DATA_HOME/selvor (~/.local/share/selvor); SELVOR_HOME overrides both. Subfolders
// ("features", "archives", "release", "backup") live there. Paths are joined with '/'.

#include <memory>
#include <string>

#include <QString>

class QLockFile;

namespace platform {

std::string programFolder();
// The same choice for a given executable folder, for tests of the fall-backs.
std::string programFolderFor(const std::string &executableFolder);
// The named subfolder of the program folder, without creating it.
std::string programSubfolder(const std::string &name);
// Creates the subfolder when missing; false when it cannot be created.
bool ensureSubfolder(const std::string &name);
// Creates the program folder when missing (an installed program's first start in
// $XDG_DATA_HOME); false when it cannot be created.
bool ensureProgramFolder();

// Held for the whole run, so that a second program started on the same folder (which would
// rewrite its files under the first one) is refused. A lock left by a program that was killed
// is taken over.
class ProgramFolderLock
{
public:
    ProgramFolderLock();
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock &) = delete;
    ProgramFolderLock &operator=(const ProgramFolderLock &) = delete;

    // Takes the lock of `folder` (the program folder when empty), making the folder first. False
    // when another program holds it; problem() then says so for the user. A folder that cannot
    // be made or written lets the program go on, with problem() saying its files are not kept.
    bool take(const std::string &folder = {});
    const QString &problem() const { return m_problem; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_problem;
};

// The lock's file in the program folder.
inline constexpr const char *C_Lock_File = "selvor.lock";

} // namespace platform
