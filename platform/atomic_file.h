#pragma once
// Every file the program saves (settings, backups, reports, archives, exports, pictures) is
// written whole or not at all: the bytes go to a temporary file beside the target, which takes
// the target's place only once all of them are on the disk. A failure leaves the old file as it
// was and says why in words the user can act on.

#include <QByteArray>
#include <QString>

namespace platform {

struct FileWriteResult
{
    bool ok = false;
    QString error; // the whole message: the file named and why it was not written
    QString reason; // only why ("на диске не хватает места"), for a writer's own message
    explicit operator bool() const { return ok; }
};

// Writes the whole of `bytes` to `path` through QSaveFile: the old file stays intact on any
// failure.
FileWriteResult writeFileAtomically(const QString &path, const QByteArray &bytes);

// The failed result of a writer that stopped before writing (nothing to encode, say), worded as
// the write's own failures are.
FileWriteResult fileWriteFailure(const QString &path, const QString &reason);

} // namespace platform
