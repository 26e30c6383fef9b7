#include "archive/archive_model.h"

#include <QFileInfo>

#include "data/text_format.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/regular_file.h"
#include "ui/qt_text.h"
#include "ui/write_failure.h"

const QString C_Msg_History_ViewOnly =
    QStringLiteral("Включен режим просмотра. Для считывания выберете подключенный газоанализатор");
const QString C_Msg_History_NoData = QStringLiteral("Нет загруженных данных.");
const QString C_Msg_History_ReadFailed = QStringLiteral("Чтение не завершено. Ошибка связи.");
const QString C_Msg_History_Empty =
    QStringLiteral("В архиве, за указанный промежуток времени, не найдено корректных записей.");

namespace {

const QString kArchiveFilter = QStringLiteral("Архив (*.arch)");

void error(const QString &text)
{
    platform::dialogs().message(QString(), text, platform::MsgIcon::Error,
                                platform::MsgButtons::Ok);
}

// A file's own time: when it was last written, on the local calendar.
std::optional<THistorySeconds> fileTimeOf(const QString &path)
{
    const QDateTime written = QFileInfo(path).lastModified();
    if (!written.isValid())
        return std::nullopt;
    return historySeconds(written.toLocalTime());
}

// A loaded file is viewed from its newest record not later than its own time, so that a record
// dated in the future does not leave every other one outside the period; a file whose time
// precedes all its records (the clock of the PC that wrote it was wrong) from its newest record.
std::optional<THistorySeconds> loadedFileMoment(const TArchiveLists &l,
                                                std::optional<THistorySeconds> fileTime)
{
    if (auto moment = newestRecordMoment(l.events, l.measures, l.externals, fileTime))
        return moment;
    return newestRecordMoment(l.events, l.measures, l.externals);
}

} // namespace

TShownChannels shownChannelsOf(const TTypeDevaseStructure &record)
{
    TShownChannels s;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        const uint8_t gas = record.cell[c].gas;
        if (gas >= 1 && gas <= 233)
            s.indexCell[std::size_t(s.CountChannal++)] = uint8_t(c);
    }
    return s;
}

bool sameShownChannels(const TTypeDevaseStructure &a, const TTypeDevaseStructure &b)
{
    const TShownChannels sa = shownChannelsOf(a);
    const TShownChannels sb = shownChannelsOf(b);
    if (sa.CountChannal != sb.CountChannal || sa.indexCell != sb.indexCell)
        return false;
    for (int n = 0; n < sa.CountChannal; ++n) {
        const std::size_t c = sa.indexCell[std::size_t(n)];
        if (a.cell[c].gas_scrin != b.cell[c].gas_scrin ||
            a.cell[c].Unitp_scrin != b.cell[c].Unitp_scrin)
            return false;
    }
    return true;
}

THistoryModel::THistoryModel(DetectorLink *link, const TDevicePair &pair, BatchRun &run)
    : m_link(link), m_own(std::make_shared<TTypeDevaseStructure>()), m_reader(run)
{
    m_bound = link && pair && link->listed(pair);
    if (m_bound) {
        m_pair = pair;
        run.setPair(pair);
        if (auto copy = link->recordCopy(pair))
            setView(*copy);
        arm(1, true);
    }
    arm(4, true);
    m_reader.onStatus = [this](const QString &s) {
        if (onStatus)
            onStatus(s);
    };
    m_reader.onFinished = [this](const THistoryReadResult &r) {
        readFinished(r);
    };
    m_table.set(&m_merged, m_shown, TableVisible, m_view);
}

TDevicePair THistoryModel::reportedPair() const
{
    if (m_bound)
        return m_pair;
    return {m_own, nullptr};
}

QString THistoryModel::caption() const
{
    if (!m_bound)
        return QStringLiteral("Просмотр архива");
    return QStringLiteral("Архив   ") + (m_link ? m_link->name(m_pair) : QString());
}

void THistoryModel::setView(const TTypeDevaseStructure &record)
{
    m_view = record;
    m_shown = shownChannelsOf(record);
    if (onChannelsChanged)
        onChannelsChanged();
}

void THistoryModel::takeDetectorRecord(const TTypeDevaseStructure &record)
{
    // The legend holds the user's colours, axes and ranges: a read of the detector already shown
    // keeps them, and only another detector's channels (after a file) or changed channels set
    // the legend and the chart up again.
    if (viewsAFile() || !sameShownChannels(m_view, record))
        setView(record);
    else
        m_view = record;
}

void THistoryModel::SpeedButton1Click()
{
    if (!armed(1)) {
        platform::showMessage(C_Msg_History_ViewOnly);
        return;
    }
    // A second press while a read runs would read into the lists of the first.
    if (reading())
        return;
    const auto copy = m_link->recordCopy(m_pair);
    m_reader.start(period, (copy ? *copy : m_view).SystemParametr.ExternFlash);
}

void THistoryModel::readFinished(const THistoryReadResult &result)
{
    // The detector's record as it stands now heads a file saved from this read.
    if (auto copy = m_link->recordCopy(m_pair)) {
        takeDetectorRecord(*copy);
        m_header = encodeImage(*copy);
    } else {
        m_header = encodeImage(m_view);
    }
    m_view.SystemParametr.ExternFlash = result.externFlash;
    m_lists = result.lists;
    m_fileMoment.reset();
    for (int b : {2, 3, 5})
        arm(b, true);
    if (onStatus)
        onStatus(QString());
    if (result.failed) {
        // Refused before anything went out, the read says so and nothing about the link.
        const bool refused =
            result.problem == C_Msg_DetectorBusy || result.problem == C_Msg_DetectorInLoader;
        error(refused ? q(result.problem)
                      : C_Msg_History_ReadFailed + QLatin1Char('\n') +
                            QString::fromStdString(result.problem));
        // What arrived is shown, but a failed read is never reported as an empty archive.
        filterArchive(m_lists.events, m_lists.measures, m_lists.externals,
                      m_view.SystemParametr.ExternFlash, period, filterMoment(), m_filtered,
                      viewsAFile());
        RepaintTable();
        if (onFiltered)
            onFiltered();
    } else {
        FiltrData();
    }
    if (onReadFinished)
        onReadFinished();
}

THistorySeconds THistoryModel::filterMoment() const
{
    if (m_fileMoment)
        return *m_fileMoment;
    return historySeconds(platform::clock().localNow());
}

void THistoryModel::FiltrData()
{
    filterArchive(m_lists.events, m_lists.measures, m_lists.externals,
                  m_view.SystemParametr.ExternFlash, period, filterMoment(), m_filtered,
                  viewsAFile());
    RepaintTable();
    if (onFiltered)
        onFiltered();
    if (m_merged.empty()) {
        // The load button stays armed: a viewer would otherwise be stuck after one old file.
        for (int b : {2, 3, 5})
            arm(b, false);
        platform::showMessage(C_Msg_History_Empty);
    }
}

void THistoryModel::RepaintTable()
{
    mergeArchive(m_filtered, period, filterMoment(), m_shown, TableVisible, m_merged);
    refreshTable();
}

void THistoryModel::refreshTable()
{
    m_table.set(&m_merged, m_shown, TableVisible, m_view);
    if (onTableChanged)
        onTableChanged();
}

void THistoryModel::SpeedButton2Click()
{
    if (!armed(2)) {
        platform::showMessage(C_Msg_History_NoData);
        return;
    }
    if (reading())
        return;
    const QDateTime now = platform::clock().localNow();
    const auto path = platform::saveProgramFile(
        QStringLiteral("Запись архива в файл"), C_Archive_Folder, kArchiveFilter,
        archiveFileName(QString::fromStdString(m_view.nameGA),
                        QString::fromStdString(m_view.UID_str), now));
    if (path)
        saveFile(*path);
}

bool THistoryModel::saveFile(const QString &path)
{
    const platform::FileWriteResult written =
        platform::writeFileAtomically(path, encodeArchiveFile(m_header, period, m_lists));
    if (!written)
        error(written.error);
    return bool(written);
}

void THistoryModel::SpeedButton3Click()
{
    if (!armed(3)) {
        platform::showMessage(C_Msg_History_NoData);
        return;
    }
    const auto path = platform::saveProgramFile(
        QStringLiteral("Запись архива ввиде текстового файла"), C_Archive_Folder,
        QStringLiteral("Текст (*.txt)"),
        tableTextFileName(QString::fromStdString(m_view.nameGA), platform::clock().localNow()));
    if (path)
        exportText(*path);
}

bool THistoryModel::exportText(const QString &path)
{
    const QByteArray text = encodeTableText(
        QString::fromStdString(m_view.nameGA), platform::clock().localNow(), m_table.colCount(),
        m_table.rowCount(), [this](int c, int r) { return m_table.text(c, r); });
    const platform::FileWriteResult written = platform::writeFileAtomically(path, text);
    if (!written)
        error(written.error);
    return bool(written);
}

void THistoryModel::SpeedButton4Click()
{
    if (!armed(4) || reading())
        return;
    const auto path = platform::openProgramFile(QStringLiteral("Чтение архива из файла"),
                                                C_Archive_Folder, kArchiveFilter);
    if (path)
        loadFile(*path);
}

bool THistoryModel::loadFile(const QString &path)
{
    // The size is checked before a byte is read: a file larger than the lists can hold, or a
    // link to an endless device, would otherwise be read into memory whole.
    const platform::FileReadResult bytes =
        platform::readRegularFile(path, C_ArchiveFile_MaxBytes, C_Length_TTypeDevaseStructure);
    if (!bytes) {
        error(platform::fileReadMessage(path, bytes));
        return false;
    }
    TArchiveFileRead read = decodeArchiveFile(bytes.bytes);
    if (!read.file) {
        error(read.error);
        return false;
    }
    // The file is shown and named by its own detector record, also in a bound window.
    *m_own = loadedArchiveRecord(read.file->header);
    setView(*m_own);
    m_header = read.file->header;
    m_lists = std::move(read.file->lists);
    period = read.file->period;
    if (onPeriodChanged)
        onPeriodChanged();
    m_fileMoment = loadedFileMoment(m_lists, fileTimeOf(path));
    for (int b : {2, 3, 5})
        arm(b, true);
    FiltrData();
    return true;
}

void THistoryModel::SpeedButton5Click()
{
    if (!armed(5)) {
        platform::showMessage(C_Msg_History_NoData);
        return;
    }
    if (!savePicture)
        return;
    const auto path = platform::saveProgramFile(
        QStringLiteral("Сохраниение графика в файл"), C_Archive_Folder,
        QStringLiteral("Рисунок (*.jpg)"),
        chartPictureFileName(QString::fromStdString(m_view.nameGA), platform::clock().localNow()));
    if (!path)
        return;
    if (const ChartSaveResult saved = savePicture(*path); !saved.saved())
        error(saved.error);
}
