#include "app/firmware_model.h"

#include <algorithm>

#include "link/command_set.h"
#include "link/exchange_log.h"
#include "link/memory_frames.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/regular_file.h"
#include "ui/write_failure.h"

namespace {

std::size_t blocksIn(std::size_t bytes)
{
    return (bytes + C_Flash_Block - 1) / C_Flash_Block;
}

// "Перезагрузка": the loader restart. After a give-up the adapter refuses every command; a
// restart is meant to try again, so the adapter accepts commands again first.
void startLoaderRestart(BatchRun &run)
{
    if (DetectorLink *link = run.link())
        link->setAccepting(run.pair(), true);
    run.start({BatchCommand::bulk(Programm_flash_reset, BulkAddress(0), BulkCount(0), nullptr)});
}

// The loader's status query: the firmware answers 0, a loader its state, and the link takes its
// word. After a restart that was given up the adapter accepts commands again first.
void startLoaderQuery(BatchRun &run)
{
    if (DetectorLink *link = run.link())
        link->setAccepting(run.pair(), true);
    run.start({BatchCommand::reg(Read_command_statusProgramm)});
}

} // namespace

FirmwareImage readFirmwareImage(const QString &path)
{
    FirmwareImage out;
    const platform::FileReadResult read = platform::readRegularFile(path, C_Image_Max);
    if (!read) {
        out.error = platform::fileReadMessage(path, read) + QStringLiteral(" ВПО не загружено.");
        return out;
    }
    out.bytes.assign(read.bytes.begin(), read.bytes.end());
    out.bytes.resize((out.bytes.size() + 3) / 4 * 4, 0xFF);
    return out;
}

std::optional<std::size_t> firstDifferentWord(const std::vector<uint8_t> &a,
                                              const std::vector<uint8_t> &b, std::size_t from,
                                              std::size_t to)
{
    to = std::min({to, a.size(), b.size()});
    for (std::size_t at = from & ~std::size_t(3); at < to; at += 4) {
        const std::size_t end = std::min(at + 4, to);
        if (!std::equal(a.begin() + std::ptrdiff_t(at), a.begin() + std::ptrdiff_t(end),
                        b.begin() + std::ptrdiff_t(at)))
            return at;
    }
    return std::nullopt;
}

FirmwareModel::FirmwareModel(DetectorLink *link, const TDevicePair &pair, QObject *parent)
    : QObject(parent), m_link(link), m_pair(pair), m_run(link, C_Timer_Ms, this)
{
    m_run.setPair(pair);
    m_run.setKeepTicking(true);
    m_run.onProgress = [this](int done, int) {
        m_value = std::min(m_maximum, m_base + done);
        changed();
    };
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        finished(outcome);
    };
    m_run.onTick = [this] {
        stepTick();
    };
    if (m_link)
        m_link->setTimeout(m_pair, C_Prog_Timeout_Ms);
}

FirmwareModel::~FirmwareModel()
{
    if (!m_link || m_timeoutCarried)
        return;
    // A batch still in flight goes on without the window, with the window's time-outs until it
    // ends: a loader's slow answer is not given up sooner for the window being closed.
    if (BatchRun *carried = m_run.handOver(&m_link->recordEvents())) {
        DetectorLink *link = m_link;
        carried->onFinished = [carried, link](const TBatchOutcome &) {
            carried->endFlow();
            carried->deleteLater();
            link->setTimeout(carried->pair(), C_Normal_Timeout_Ms);
        };
        return;
    }
    m_link->setTimeout(m_pair, C_Normal_Timeout_Ms);
}

void FirmwareModel::changed()
{
    if (onChanged)
        onChanged();
}

void FirmwareModel::setStatus(const QString &text)
{
    m_status = text;
    changed();
}

void FirmwareModel::endRun(const QString &text)
{
    // A detector left in its loader stays out of every other window's reach by its own state
    // (the link knows it), not by this window's hold.
    m_phase = Phase::Idle;
    m_run.endFlow();
    setStatus(text);
}

bool FirmwareModel::loaderAtStake() const
{
    if (m_link && m_link->operation(m_pair).loader)
        return true;
    // The switch is on its way: once answered, the detector starts its loader.
    return m_run.running() && (m_phase == Phase::EnterLoader || m_phase == Phase::ManualLoader);
}

void FirmwareModel::restartOnClose(QObject *parent, const QString &caption)
{
    if (!m_link || !loaderAtStake())
        return;
    const bool inFlight = m_run.running();
    // A restart already on its way is not sent again.
    auto sent = std::make_shared<bool>(inFlight && m_phase == Phase::Restarting);
    // Whether the loader's status query that decides what is said has gone out. After a restart
    // of the window's own that nothing answered, not even that query, the loader is asked
    // before anything else: the detector is restarted at most once more before it is asked.
    auto queried = std::make_shared<bool>(inFlight && m_phase == Phase::RestartCheck);
    const bool askFirst = m_restartUnanswered;
    // The loader may still be starting: its answer comes before the restart.
    const bool starting = !inFlight && m_phase == Phase::WaitLoader;
    // The window's own operation goes on to its end: the batch in flight, or the flow that holds
    // the detector between two batches, is carried on, so nothing competes with it.
    BatchRun *carried = m_run.handOver(parent);
    if (!carried)
        carried = BatchRun::windowless(m_link, m_pair, C_Timer_Ms, parent);
    m_phase = Phase::Idle;
    // The loader's long frames keep the window's time-outs until the carried run ends.
    m_timeoutCarried = true;
    carried->beginFlow();
    DetectorLink *link = m_link;
    auto identifying = std::make_shared<bool>(false);
    carried->onFinished = [carried, link, sent, queried, askFirst, identifying,
                           caption](const TBatchOutcome &o) {
        const TDevicePair pair = carried->pair();
        const bool loader = link->operation(pair).loader;
        const auto end = [carried, link, pair] {
            carried->endFlow();
            carried->deleteLater();
            link->setTimeout(pair, C_Normal_Timeout_Ms);
        };
        if (*identifying) {
            end();
            if (!o.failed())
                link->openSynchronisation(pair);
            return;
        }
        if (loader && !*sent && !*queried) {
            // The batch in flight is over: the restart goes next, still in this operation.
            if (askFirst) {
                *queried = true;
                startLoaderQuery(*carried);
            } else {
                *sent = true;
                startLoaderRestart(*carried);
            }
            return;
        }
        // A restart with a spoilt reply was followed by the link's own status query; one with
        // none at all may have started the firmware all the same: one query tells, before the
        // detector is said to be left in its loader.
        const bool linkAsked = o.has(TBatchFault::Unconfirmed) && o.problems.size() == 1;
        if (loader && *sent && !*queried && !linkAsked) {
            *queried = true;
            startLoaderQuery(*carried);
            return;
        }
        if (!loader && (*sent || *queried)) {
            if (DLog)
                DLog->AddMessageProblem(
                    (caption + QStringLiteral(": ") + C_Prog_ClosedRestarted).toStdString());
            // A detector the search found in its loader was never identified: now that its
            // firmware runs, it is identified and synchronised as any other.
            const std::optional<TTypeDevaseStructure> record = link->recordCopy(pair);
            if (record && !record->readState.identity) {
                *identifying = true;
                carried->start({BatchCommand::reg(Read_command_reg_VersionDevise)});
                return;
            }
        }
        end();
        if (!loader)
            return;
        QString text;
        if (*queried && o.failed())
            text = C_Prog_ClosedNoAnswer;
        else
            text = C_Prog_ClosedNotRestarted.arg(
                o.failed() && !*queried ? QString::fromStdString(o.describe())
                                        : QStringLiteral("загрузчик не вышел из режима"));
        if (DLog)
            DLog->AddMessageProblem((caption + QStringLiteral(": ") + text).toStdString());
        BatchRun::CarriedReport report;
        report.caption = caption;
        report.text = text;
        report.leftInLoader = true;
        report.pair = pair;
        BatchRun::reportCarried(report);
    };
    if (starting) {
        // The firmware answers the status query itself until it has handed over to the loader:
        // the rest of the countdown passes first, as it would with the window open.
        auto left = std::make_shared<int>(m_countdown);
        carried->setKeepTicking(true);
        carried->onTick = [carried, left] {
            if (carried->running() || --*left > 0)
                return;
            BatchRun *run = carried; // the closure goes with the next line
            run->onTick = nullptr;
            run->setKeepTicking(false);
            run->start({BatchCommand::reg(Read_command_statusProgramm)});
        };
    } else if (!*sent && !*queried && !inFlight) {
        if (askFirst) {
            *queried = true;
            startLoaderQuery(*carried);
        } else {
            *sent = true;
            startLoaderRestart(*carried);
        }
    }
}

QString FirmwareModel::closeQuestion() const
{
    switch (m_phase) {
    case Phase::Writing:
    case Phase::Verifying:
        return C_Prog_AskRestartWriting;
    case Phase::EnterLoader:
    case Phase::WaitLoader:
    case Phase::QueryAgain:
    case Phase::ManualLoader:
        return C_Prog_AskRestartEntering;
    default:
        return C_Prog_AskRestart;
    }
}

std::size_t FirmwareModel::blockCount() const
{
    // A partial last block counts, so an image below 16 KiB still has a bar with an end.
    return blocksIn(imageLength());
}

std::size_t FirmwareModel::blocksBefore(std::size_t offset) const
{
    return blocksIn(offset);
}

bool FirmwareModel::reopen()
{
    // After a give-up the adapter refuses every command; a new press is meant to try again.
    return m_link && m_link->setAccepting(m_pair, true);
}

bool FirmwareModel::chooseFile()
{
    if (busy())
        return false;
    const std::optional<QString> path = platform::openProgramFile(
        QStringLiteral("Выберете файл ВПО"), "release", QStringLiteral("Файлы ВПО (*.bin)"));
    if (!path || path->isEmpty())
        return false;
    return loadFile(*path);
}

bool FirmwareModel::loadFile(const QString &path)
{
    // A loop in progress keeps its image: a new one would mix two images in the flash.
    if (busy())
        return false;
    FirmwareImage image = readFirmwareImage(path);
    if (!image.error.isEmpty()) {
        platform::dialogs().message(QStringLiteral("Выберете файл ВПО"), image.error,
                                    platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    // Fresh buffers: a finished batch may still hold the old ones.
    m_image = std::make_shared<std::vector<uint8_t>>(std::move(image.bytes));
    m_read = std::make_shared<std::vector<uint8_t>>(m_image->size(), 0);
    m_fileName = path;
    m_value = 0;
    m_maximum = 1;
    setStatus(C_Prog_Ready);
    return true;
}

bool FirmwareModel::enterLoader()
{
    if (busy() || !imageLoaded())
        return false;
    reopen();
    m_phase = Phase::ManualLoader;
    m_base = 0;
    m_value = 0;
    m_run.beginFlow();
    m_run.start({BatchCommand::reg(Write_command_Enable),
                 BatchCommand::reg(Write_command_Goto_programming)});
    changed();
    return true;
}

bool FirmwareModel::program()
{
    if (busy() || !imageLoaded())
        return false;
    reopen();
    m_phase = Phase::QueryStatus;
    m_base = 0;
    // The bar starts empty, not full from the last run: a start that waits for another
    // window's poll shows it until its first batch goes out.
    m_value = 0;
    // The detector is this window's from the status query to its restart: no other window's
    // frame reaches its loader, which answers none.
    m_run.beginFlow();
    m_run.start({BatchCommand::reg(Read_command_statusProgramm)});
    setStatus(C_Prog_Checking);
    return true;
}

bool FirmwareModel::compare()
{
    if (busy() || !imageLoaded())
        return false;
    reopen();
    m_batchStart = 0;
    m_batchEnd = 0;
    m_maximum = int(blockCount());
    m_value = 0;
    setStatus(C_Prog_Comparing);
    m_run.beginFlow();
    // The firmware answers no loader read, and the adapter would be given up for its silence: the
    // loader's status query says first whether a loader runs, whatever the link last knew.
    m_phase = Phase::CheckLoader;
    m_run.start({BatchCommand::reg(Read_command_statusProgramm)});
    return true;
}

bool FirmwareModel::restart()
{
    // Never behind a write: a detector restarted on a half-written image may not come back.
    if (busy())
        return false;
    m_phase = Phase::Restarting;
    m_base = 0;
    m_value = 0;
    startLoaderRestart(m_run);
    setStatus(C_Prog_Restarting);
    return true;
}

void FirmwareModel::startWriting()
{
    // From the first block written the flash no longer holds what it held.
    m_verified = false;
    m_batchStart = 0;
    m_batchEnd = 0;
    m_failures = 0;
    m_maximum = int(2 * blockCount());
    m_value = 0;
    setStatus(C_Prog_Writing);
    writeBatch();
}

void FirmwareModel::writeBatch()
{
    // From m_batchStart: up to eight blocks, the last one cut at the image end.
    std::vector<BatchCommand> commands;
    std::size_t at = m_batchStart;
    for (int i = 0; i < C_Flash_Batch_Blocks && at < m_image->size(); ++i) {
        const std::size_t len = std::min<std::size_t>(C_Flash_Block, m_image->size() - at);
        commands.push_back(BatchCommand::bulk(
            Programm_flash_write, BulkAddress(C_Flash_Base + uint32_t(at)),
            BulkCount(uint32_t(len)), std::make_shared<TByteBulkTarget>(m_image, at)));
        at += len;
    }
    m_batchEnd = at;
    m_phase = Phase::Writing;
    m_base = int(2 * blocksBefore(m_batchStart));
    m_value = m_base;
    m_run.start(commands);
    changed();
}

void FirmwareModel::readBatch(Phase phase)
{
    std::vector<BatchCommand> commands;
    std::size_t at = m_batchStart;
    for (int i = 0; i < C_Flash_Batch_Blocks && at < m_image->size(); ++i) {
        const std::size_t len = std::min<std::size_t>(C_Flash_Block, m_image->size() - at);
        commands.push_back(BatchCommand::bulk(
            Programm_flash_read, BulkAddress(C_Flash_Base + uint32_t(at)), BulkCount(uint32_t(len)),
            std::make_shared<TByteBulkTarget>(m_read, at)));
        at += len;
    }
    m_batchEnd = at;
    // What is not read stays the complement of the image and can never compare equal.
    for (std::size_t i = m_batchStart; i < m_batchEnd; ++i)
        (*m_read)[i] = uint8_t(~(*m_image)[i]);
    m_phase = phase;
    if (phase == Phase::Verifying)
        m_base = int(2 * blocksBefore(m_batchStart) +
                     (blocksIn(m_batchEnd) - blocksBefore(m_batchStart)));
    else
        m_base = int(blocksBefore(m_batchStart));
    m_value = m_base;
    m_run.start(commands);
    changed();
}

void FirmwareModel::finished(const TBatchOutcome &outcome)
{
    const Phase was = m_phase;
    if (was == Phase::Restarting && outcome.has(TBatchFault::Unconfirmed)) {
        // The restart is not sent again; the status query after it tells whether the loader
        // still runs, when it was answered (the only problem is the restart's).
        const bool asked = outcome.problems.size() == 1;
        const bool loader = m_link && m_link->operation(m_pair).loader;
        endRun(!asked   ? C_Prog_RestartSpoiltUnknown
               : loader ? C_Prog_RestartSpoiltLoader
                        : C_Prog_RestartSpoiltDone);
        return;
    }
    if (was == Phase::Restarting && outcome.failed() && !refusedBeforeSending(outcome) && m_link &&
        m_link->operation(m_pair).loader) {
        // No answer to the restart: the detector may have started its firmware all the same,
        // and one status query tells, within this press.
        m_phase = Phase::RestartCheck;
        startLoaderQuery(m_run);
        return;
    }
    if (was == Phase::RestartCheck) {
        const bool loader = m_link && m_link->operation(m_pair).loader;
        m_restartUnanswered = outcome.failed() && loader;
        if (outcome.failed()) {
            endRun(loader ? C_Prog_LinkFailed : C_Prog_RestartNoAnswerDone);
            return;
        }
        if (loader) {
            endRun(C_Prog_RestartNoAnswerLoader);
            return;
        }
        identifyAfterRestart(C_Prog_RestartNoAnswerDone);
        return;
    }
    if (was == Phase::Restarting && !outcome.failed())
        m_restartUnanswered = false;
    if (was == Phase::Identifying && outcome.failed()) {
        endRun(C_Prog_RestartedNotIdentified);
        return;
    }
    if (outcome.failed() && was != Phase::Idle) {
        // Refused before anything went out (another window's batch ran, the detector runs its
        // loader): the kit's words.
        endRun(refusedBeforeSending(outcome) ? QString::fromStdString(failedWriteLine(outcome))
                                             : C_Prog_LinkFailed);
        return;
    }
    std::optional<int32_t> status;
    if (was == Phase::QueryStatus || was == Phase::QueryAgain || was == Phase::CheckLoader) {
        // The batch did not fail, so its status query was answered: the word is this query's,
        // never one an earlier run left in the record.
        if (m_link)
            if (auto r = m_link->recordCopy(m_pair))
                status = r->SystemParametr.statusProgramm;
        if (!status) {
            endRun(C_Prog_LinkFailed);
            return;
        }
    }
    switch (was) {
    case Phase::Idle:
        break;
    case Phase::QueryStatus:
        if (*status == 1) {
            startWriting();
        } else if (*status == 0) {
            m_phase = Phase::EnterLoader;
            m_run.start({BatchCommand::reg(Write_command_Enable),
                         BatchCommand::reg(Write_command_Goto_programming)});
            setStatus(C_Prog_Entering);
        } else {
            endRun(C_Prog_ExchangeFault);
            platform::showMessage(C_Prog_ExchangeFault);
        }
        break;
    case Phase::EnterLoader:
        m_phase = Phase::WaitLoader;
        m_countdown = C_Loader_Wait_Ticks;
        break;
    case Phase::QueryAgain:
        if (*status == 1) {
            startWriting();
        } else {
            const QString text = *status == 0 ? C_Prog_NoLoader : C_Prog_ExchangeFault;
            endRun(text);
            platform::showMessage(text);
        }
        break;
    case Phase::Writing:
        readBatch(Phase::Verifying);
        break;
    case Phase::Verifying:
        if (const std::optional<std::size_t> bad =
                firstDifferentWord(*m_image, *m_read, m_batchStart, m_batchEnd)) {
            m_failedAddress = C_Flash_Base + uint32_t(*bad);
            if (++m_failures >= C_Prog_Max_Failures) {
                endRun(
                    C_Prog_Failed +
                    QStringLiteral("%1").arg(m_failedAddress, 8, 16, QLatin1Char('0')).toUpper());
                return;
            }
            writeBatch(); // the same batch again
            return;
        }
        m_failures = 0;
        if (m_batchEnd >= m_image->size()) {
            m_value = m_maximum;
            m_verified = true;
            endRun(C_Prog_Done);
            return;
        }
        m_batchStart = m_batchEnd;
        writeBatch();
        break;
    case Phase::CheckLoader:
        if (*status == 0)
            endRun(C_Prog_CompareNotInLoader);
        else
            readBatch(Phase::Comparing);
        break;
    case Phase::Comparing:
        if (m_batchEnd < m_image->size()) {
            m_batchStart = m_batchEnd;
            readBatch(Phase::Comparing);
            return;
        }
        m_value = m_maximum;
        m_verified = !firstDifferentWord(*m_image, *m_read, 0, m_image->size());
        endRun(m_verified ? C_Prog_Same : C_Prog_Different);
        break;
    case Phase::Restarting:
        identifyAfterRestart(C_Prog_Restarted);
        break;
    case Phase::RestartCheck:
        break;
    case Phase::Identifying:
        endRun(C_Prog_Restarted);
        m_link->openSynchronisation(m_pair);
        break;
    case Phase::ManualLoader:
        // Nothing follows the switch; the loader keeps the other windows out by itself.
        m_phase = Phase::Idle;
        m_run.endFlow();
        setStatus(C_Prog_InLoader);
        break;
    case Phase::WaitLoader:
        break;
    }
}

void FirmwareModel::identifyAfterRestart(const QString &text)
{
    const std::optional<TTypeDevaseStructure> record =
        m_link ? m_link->recordCopy(m_pair) : std::nullopt;
    if (record && !record->readState.identity) {
        m_phase = Phase::Identifying;
        m_run.start({BatchCommand::reg(Read_command_reg_VersionDevise)});
        setStatus(text);
        return;
    }
    endRun(text);
}

void FirmwareModel::stepTick()
{
    if (m_phase != Phase::WaitLoader || m_run.running())
        return;
    if (m_countdown >= 2) {
        --m_countdown;
    } else {
        m_countdown = 0;
        m_phase = Phase::QueryAgain;
        m_run.start({BatchCommand::reg(Read_command_statusProgramm)});
    }
}
