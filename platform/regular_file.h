#pragma once
// Reading a file that the user chose or that the program keeps. Only a regular file is read (a
// link to one counts): a FIFO, a device, a folder or a socket is refused without being waited
// on, and the size is checked against the format's limit before a byte is read, so that no
// file can freeze the program or exhaust its memory. A refusal says why in words the user can
// act on.

#include <cstddef>
#include <string>

#include <QByteArray>
#include <QString>

namespace platform {

struct FileReadResult
{
    bool ok = false;
    bool missing = false; // nothing of that name exists (some formats read that as empty)
    QByteArray bytes;     // the whole file when ok
    QString reason; // why it was not read, e.g. "это папка, а не файл"; empty when ok
    explicit operator bool() const { return ok; }
};

// Reads the whole of `path` when it is a regular file of `minBytes` to `maxBytes` bytes.
FileReadResult readRegularFile(const QString &path, std::size_t maxBytes, std::size_t minBytes = 1);
FileReadResult readRegularFile(const std::string &path, std::size_t maxBytes,
                               std::size_t minBytes = 1);

// "Файл <path> не прочитан: <reason>."
QString fileReadMessage(const QString &path, const FileReadResult &result);

} // namespace platform
