#pragma once
// Settings backup and restore without a window: the detector's 128 KiB settings area read into a
// ".bk" file in "backup" and such a file written back. A backup file is written only from a
// complete read, all at once, so a failed or partial read never leaves a file that a later
// restore would take for the detector's settings.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "ui/batch_run.h"
#include "ui/record_edit.h"

// The settings area: eight blocks of 16 KiB from 0x08100000.
constexpr uint32_t C_Settings_Base = 0x08100000;
constexpr uint32_t C_Settings_Block = 0x4000;
constexpr int C_Settings_Blocks = 8;
constexpr std::size_t C_Settings_Size = std::size_t(C_Settings_Block) * C_Settings_Blocks;

inline const QString C_Backup_Folder = QStringLiteral("backup");
inline const QString C_Backup_Done = QStringLiteral("Запись закончена!");
inline const QString C_Backup_ReadFailed = QStringLiteral("Ошибка связи. Файл не записан.");
inline const QString C_Backup_ReadAgain =
    QStringLiteral("Настройки газоанализатора не прочитаны после восстановления: прочитайте "
                   "газоанализатор, прежде чем менять его настройки.");

// A restore on a detector believed in its loader whose status query got no answer.
inline const QString C_Backup_LoaderNoAnswer =
    QStringLiteral("Газоанализатор не отвечает: последним он был в режиме программирования. "
                   "Восстановление не начато.");

// The blocks a restore may have replaced, read again after it: the system block, the channels
// with their characteristic slots and the supplementary block.
std::vector<BatchCommand> settingsReadAgain();
// Whether a failed restore may have changed the detector's settings: its write enable went
// through, so one or more blocks may have been written.
bool restoreMayHaveWritten(const TBatchOutcome &outcome);

// The detector's backup identifier: UID[0], UID[1], UID[2] as 8 upper-case hex digits each.
std::string backupIdentifier(const TTypeDevaseStructure &record);
// The backup file's name without folder and extension: identifier, "_", the low 16 bits of
// SerialMake in 4 hex digits, "_", DataMake as DD.MM.YYYY, "_", `now` as yyyymmddHHMMSS.
std::string backupFileName(const TTypeDevaseStructure &record, const QDateTime &now);
// The restore dialog's filter: only this detector's backups (".bk" copied from Windows may come
// as ".BK": both are offered, since Linux name patterns are case-sensitive).
QString restoreFilter(const std::string &identifier);
// Whether a file name (without folder) starts with this identifier and "_" (hex case ignored).
bool backupBelongsTo(const QString &fileName, const std::string &identifier);
// The image of a backup file; empty, with the message for the user in `problem`, for anything
// but a regular file of exactly C_Settings_Size bytes.
QByteArray readSettingsBackupFile(const QString &path, QString *problem);

class SettingsBackupModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 500;

    enum class Transfer
    {
        None,
        Backup,
        Restore,
        ReadAgain, // the settings blocks, read after a restore
        AskLoader  // the loader's status query of a detector believed in its loader
    };

    SettingsBackupModel(DetectorLink *link, const TDevicePair &pair, QObject *parent = nullptr);

    BatchRun &run() { return m_run; }
    Transfer transfer() const { return m_transfer; }
    bool busy() const { return m_transfer != Transfer::None; }

    // Backup (SpeedButton3): the eight reads into a fresh buffer; the file is written when the
    // batch ends without a failure. False when nothing was started (already busy, no link).
    bool startBackup();
    // Restore (SpeedButton4): the busy message, before any file is asked for, when the detector
    // would refuse the restore as busy; open dialog in "backup", size and owner checks, then write
    // enable, the eight writes and write disable. False when nothing was started. Once it may have
    // changed the detector, the settings blocks are read again, so the record holds what the
    // detector now holds (or reads "not read" where that read fails); the end is told after it.
    bool startRestore();

    // What the labels show: "Файл:" and the file name (Label1, Label3).
    QString fileLabel() const { return m_fileLabel; }
    // The backup file being written (or written last), with its folder.
    QString backupPath() const { return m_nameFileFull; }
    int progressValue() const { return m_value; }
    int progressMaximum() const { return m_maximum; }

    // Called whenever the state, the labels or the progress changed.
    std::function<void()> onChanged;

private:
    void finished(const TBatchOutcome &outcome);
    void restoreFinished(const TBatchOutcome &outcome);
    // The restore's open dialog, the file's checks and the write bracket.
    bool restoreFromFile(const TTypeDevaseStructure &record,
                         std::shared_ptr<std::vector<uint8_t>> data,
                         const std::vector<BatchCommand> &commands);
    void readAgainFinished(const TBatchOutcome &outcome);
    bool refuseUnlessReopened();
    void changed();

    DetectorLink *m_link;
    TDevicePair m_pair;
    BatchRun m_run;
    RecordEdit m_edit; // what the restore's write bracket is built from
    Transfer m_transfer = Transfer::None;
    // Shared with the batch's commands: a window closed mid-transfer frees nothing they use.
    std::shared_ptr<std::vector<uint8_t>> m_data;
    TBatchOutcome m_restore; // the restore's outcome, told once the settings are read again
    QString m_fileLabel;
    QString m_nameFileFull;
    int m_value = 0;
    int m_maximum = 0;
};
