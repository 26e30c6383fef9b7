#include "app/settings_backup_model.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "data/text_format.h"
#include "link/command_set.h"
#include "link/memory_frames.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/regular_file.h"
#include "ui/qt_text.h"
#include "ui/write_failure.h"

namespace {

QString hex(uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

void tell(const QString &text)
{
    // The backup's messages come in a plain box with an empty title.
    platform::dialogs().message(QString(), text, platform::MsgIcon::None, platform::MsgButtons::Ok);
}

// The restore's failure as every writing window reports one.
QString writeFailure(const TBatchOutcome &outcome)
{
    return QString::fromStdString(failedWriteLine(outcome));
}

QString withReason(const QString &text, const TBatchOutcome &outcome)
{
    const std::string why = outcome.describe();
    return why.empty() ? text : text + QLatin1Char('\n') + QString::fromStdString(why);
}

// The backup's failure as every reading window reports one: a read refused because another
// window's operation had the detector sent nothing, so it says that and nothing of the link.
QString readFailure(const TBatchOutcome &outcome)
{
    return q(failedReadLine(outcome, withReason(C_Backup_ReadFailed, outcome).toStdString()));
}

// The identifier a backup's name starts with, or nothing when it does not start with one.
QString identifierInName(const QString &fileName)
{
    const QString head = fileName.left(24);
    if (head.size() != 24)
        return {};
    for (QChar c : head)
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return {};
    return head.toUpper();
}

} // namespace

std::string backupIdentifier(const TTypeDevaseStructure &record)
{
    QString id;
    for (int i = 0; i < 3; ++i)
        id += hex(static_cast<uint32_t>(record.UID[i]), 8);
    return id.toStdString();
}

std::string backupFileName(const TTypeDevaseStructure &record, const QDateTime &now)
{
    return backupIdentifier(record) + "_" +
           hex(static_cast<uint32_t>(record.SerialMake) & 0xFFFFu, 4).toStdString() + "_" +
           ConvertDatatoString(record.DataMake) + "_" + all_GetTimeDataFile(now);
}

QString restoreFilter(const std::string &identifier)
{
    const QString pattern = QString::fromStdString(identifier) + QStringLiteral("_*");
    return pattern + QStringLiteral(".bk (") + pattern + QStringLiteral(".bk ") + pattern +
           QStringLiteral(".BK)");
}

std::vector<BatchCommand> settingsReadAgain()
{
    std::vector<BatchCommand> commands;
    for (int c = Read_command_reg_Servese_parametr; c <= Read_command_reg_Cell_4_fo_3; ++c)
        commands.push_back(BatchCommand::reg(TTypeCommand(c)));
    commands.push_back(BatchCommand::reg(Read_command_gasAlertSys_array1));
    return commands;
}

bool restoreMayHaveWritten(const TBatchOutcome &outcome)
{
    // The batch stops at its first failed command: a failure of the enable, or before anything
    // was sent (another window's operation had the detector), wrote nothing.
    if (!outcome.failed())
        return true;
    if (refusedBeforeSending(outcome))
        return false;
    const uint8_t first = outcome.problems.front().command;
    return first == flash_commanda_Write_data || first == Write_command_Disable;
}

bool backupBelongsTo(const QString &fileName, const std::string &identifier)
{
    const QString id = QString::fromStdString(identifier);
    return fileName.size() > id.size() && fileName.at(id.size()) == QLatin1Char('_') &&
           fileName.left(id.size()).compare(id, Qt::CaseInsensitive) == 0;
}

QByteArray readSettingsBackupFile(const QString &path, QString *problem)
{
    // The area takes exactly 128 KiB: a shorter file would leave part of it zeroed, a longer
    // one is no backup of this program.
    const platform::FileReadResult read =
        platform::readRegularFile(path, C_Settings_Size, C_Settings_Size);
    if (read)
        return read.bytes;
    *problem = platform::fileReadMessage(QFileInfo(path).fileName(), read) +
               QStringLiteral(" Копия настроек занимает ровно %1 байт.").arg(C_Settings_Size);
    return {};
}

SettingsBackupModel::SettingsBackupModel(DetectorLink *link, const TDevicePair &pair,
                                         QObject *parent)
    : QObject(parent), m_link(link), m_pair(pair), m_run(link, C_Timer_Ms, this), m_edit(m_run)
{
    m_run.setPair(pair);
    m_run.onProgress = [this](int done, int maximum) {
        // Reading the settings again is the restore's last step, on its last bar position.
        if (m_transfer == Transfer::ReadAgain)
            return;
        // A start that waited for another window's poll learns its length only when it starts.
        if (maximum > 0)
            m_maximum = maximum + 1;
        // The bar's last step is the file itself (or the end of the restore).
        m_value = std::min(done, std::max(0, m_maximum - 1));
        changed();
    };
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        finished(outcome);
    };
}

void SettingsBackupModel::changed()
{
    if (onChanged)
        onChanged();
}

bool SettingsBackupModel::refuseUnlessReopened()
{
    // An adapter that gave up refuses every command until a window takes it up again; as in
    // the firmware window, the user's next press does (and a new failure is reported as such).
    if (m_link && m_link->setAccepting(m_pair, true))
        return false;
    // The detector is no longer listed: nothing would be read, and a file of zeros must never
    // be taken for this detector's settings.
    tell(QStringLiteral("Нет связи с газоанализатором: обмен не начат."));
    return true;
}

bool SettingsBackupModel::startBackup()
{
    if (busy() || refuseUnlessReopened())
        return false;
    const std::optional<TTypeDevaseStructure> record = m_link->recordCopy(m_pair);
    if (!record)
        return false;
    // A fresh buffer for every backup: nothing of an earlier one can end up in the file.
    m_data = std::make_shared<std::vector<uint8_t>>(C_Settings_Size, 0);
    std::vector<BatchCommand> commands;
    for (int k = 0; k < C_Settings_Blocks; ++k)
        commands.push_back(BatchCommand::bulk(
            flash_commanda_read_data, BulkAddress(C_Settings_Base + uint32_t(k) * C_Settings_Block),
            BulkCount(C_Settings_Block),
            std::make_shared<TByteBulkTarget>(m_data, std::size_t(k) * C_Settings_Block)));

    const QString name =
        QString::fromStdString(backupFileName(*record, platform::clock().localNow()));
    m_nameFileFull =
        QString::fromStdString(platform::programSubfolder(C_Backup_Folder.toStdString())) +
        QLatin1Char('/') + name + QStringLiteral(".bk");
    m_fileLabel = name + QStringLiteral(".bk");
    m_transfer = Transfer::Backup;
    m_value = 0;
    m_run.start(commands);
    m_maximum = m_run.progressMaximum() + 1;
    changed();
    return true;
}

bool SettingsBackupModel::startRestore()
{
    if (busy() || !m_link)
        return false;
    const std::optional<TTypeDevaseStructure> record = m_link->recordCopy(m_pair);
    if (!record)
        return false;
    // The buffer is filled from the file once it is read; the commands are known before, so
    // a detector that would refuse them is told before the user looks for a file.
    auto data = std::make_shared<std::vector<uint8_t>>(C_Settings_Size, 0);
    std::vector<BatchCommand> commands{BatchCommand::reg(Write_command_Enable)};
    for (int k = 0; k < C_Settings_Blocks; ++k)
        commands.push_back(BatchCommand::bulk(
            flash_commanda_Write_data,
            BulkAddress(C_Settings_Base + uint32_t(k) * C_Settings_Block),
            BulkCount(C_Settings_Block),
            std::make_shared<TByteBulkTarget>(data, std::size_t(k) * C_Settings_Block)));
    commands.push_back(BatchCommand::reg(Write_command_Disable));
    if (const std::optional<TBatchOutcome> busy = m_run.busyRefusal(commands)) {
        if (!busy->has(TBatchFault::InLoader)) {
            tell(writeFailure(*busy));
            return false;
        }
        // The link believes the detector in its loader, which may be stale (a restart that
        // started the firmware without an answer): the loader's status query decides before the
        // restore is refused, and the firmware answering lets it go on to its file.
        if (refuseUnlessReopened())
            return false;
        m_transfer = Transfer::AskLoader;
        m_run.start({BatchCommand::reg(Read_command_statusProgramm)});
        changed();
        return true;
    }
    return restoreFromFile(*record, std::move(data), commands);
}

bool SettingsBackupModel::restoreFromFile(const TTypeDevaseStructure &record,
                                          std::shared_ptr<std::vector<uint8_t>> data,
                                          const std::vector<BatchCommand> &commands)
{
    const std::string identifier = backupIdentifier(record);
    const std::optional<QString> chosen =
        platform::openProgramFile(QStringLiteral("Восстановление настроек"),
                                  C_Backup_Folder.toStdString(), restoreFilter(identifier));
    if (!chosen || chosen->isEmpty())
        return false;
    const QString fileName = QFileInfo(*chosen).fileName();
    m_nameFileFull = *chosen;
    m_fileLabel = fileName;
    changed();

    QString problem;
    const QByteArray bytes = readSettingsBackupFile(*chosen, &problem);
    if (!problem.isEmpty()) {
        tell(problem);
        return false;
    }
    if (!backupBelongsTo(fileName, identifier)) {
        // The image carries that detector's calibration: only on an explicit yes.
        const QString other = identifierInName(fileName);
        const QString text = QStringLiteral("Файл %1 сохранён не с этого газоанализатора.\n"
                                            "Идентификатор газоанализатора: %2\n"
                                            "Идентификатор в имени файла: %3\n"
                                            "Записать настройки из этого файла?")
                                 .arg(fileName, QString::fromStdString(identifier),
                                      other.isEmpty() ? QStringLiteral("нет") : other);
        if (platform::dialogs().message(QStringLiteral("Восстановление настроек"), text,
                                        platform::MsgIcon::Warning,
                                        platform::MsgButtons::YesNo) != platform::MsgResult::Yes)
            return false;
    }
    if (refuseUnlessReopened())
        return false;

    std::copy(bytes.begin(), bytes.end(), data->begin());
    m_data = std::move(data);
    m_transfer = Transfer::Restore;
    m_value = 0;
    m_edit.reload();
    m_run.startWrite(commands, m_edit.snapshot());
    m_maximum = m_run.progressMaximum() + 1;
    changed();
    return true;
}

void SettingsBackupModel::finished(const TBatchOutcome &outcome)
{
    const Transfer was = m_transfer;
    m_transfer = Transfer::None;
    if (was == Transfer::Backup) {
        if (outcome.failed()) {
            // What arrived is not the detector's settings: no file at all.
            changed();
            tell(readFailure(outcome));
            return;
        }
        if (!platform::ensureSubfolder(C_Backup_Folder.toStdString())) {
            changed();
            tell(QStringLiteral("Папка %1 не создаётся: файл не записан.")
                     .arg(QString::fromStdString(
                         platform::programSubfolder(C_Backup_Folder.toStdString()))));
            return;
        }
        const QByteArray bytes(reinterpret_cast<const char *>(m_data->data()),
                               qsizetype(m_data->size()));
        if (const platform::FileWriteResult written =
                platform::writeFileAtomically(m_nameFileFull, bytes);
            !written) {
            changed();
            tell(QStringLiteral("Файл %1 не записан: %2.").arg(m_nameFileFull, written.reason));
            return;
        }
        m_value = m_maximum;
        changed();
        tell(C_Backup_Done);
    } else if (was == Transfer::AskLoader) {
        changed();
        if (outcome.failed()) {
            tell(C_Backup_LoaderNoAnswer);
        } else if (m_link->operation(m_pair).loader) {
            tell(writeFailure(failedOutcome(TBatchFault::InLoader)));
        } else {
            // The firmware answered: the restore goes on as if the belief had never been.
            startRestore();
        }
    } else if (was == Transfer::Restore) {
        restoreFinished(outcome);
    } else if (was == Transfer::ReadAgain) {
        readAgainFinished(outcome);
    }
}

void SettingsBackupModel::restoreFinished(const TBatchOutcome &outcome)
{
    // A block written, confirmed or not, left the record's settings not read (the link marks
    // them): read them again where the detector still answers.
    m_restore = outcome;
    if (!restoreMayHaveWritten(outcome)) {
        changed();
        tell(writeFailure(outcome));
        return;
    }
    if (m_link && m_link->accepting(m_pair)) {
        m_transfer = Transfer::ReadAgain;
        m_value = std::max(0, m_maximum - 1);
        m_run.start(settingsReadAgain());
        changed();
        return;
    }
    changed();
    tell((outcome.failed() ? writeFailure(outcome) : C_Backup_Done) + QLatin1Char('\n') +
         C_Backup_ReadAgain);
}

void SettingsBackupModel::readAgainFinished(const TBatchOutcome &outcome)
{
    QString text = m_restore.failed() ? writeFailure(m_restore) : C_Backup_Done;
    if (outcome.failed())
        text += QLatin1Char('\n') + withReason(C_Backup_ReadAgain, outcome);
    if (!m_restore.failed())
        m_value = m_maximum;
    changed();
    tell(text);
}
