#pragma once
// Firmware programming without a window: load an image, switch the detector into its loader,
// write the image in batches of up to eight 16 KiB blocks, read every batch back and compare it
// word by word, compare the whole flash with an image, restart the detector. Every batch's
// outcome is checked: a failed or partial batch ends the loop with "Ошибка связи.", and each
// read-back range starts as the complement of the image, so a block that was never read can
// never compare equal.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "ui/batch_run.h"

constexpr uint32_t C_Flash_Base = 0x08000000;
constexpr uint32_t C_Flash_Block = 16384;
constexpr int C_Flash_Batch_Blocks = 8;
constexpr std::size_t C_Image_Max = 1u << 20;
constexpr uint32_t C_Prog_Timeout_Ms = 2000;
constexpr uint32_t C_Normal_Timeout_Ms = 500;
constexpr int C_Prog_Max_Failures = 5;
constexpr int C_Loader_Wait_Ticks = 20;

inline const QString C_Prog_NoFile = QStringLiteral("Файл не выбран");
inline const QString C_Prog_ChooseFile = QStringLiteral("выберете файл!");
inline const QString C_Prog_Ready = QStringLiteral("Готов к программированию.");
inline const QString C_Prog_Checking = QStringLiteral("Проверка режима ...");
inline const QString C_Prog_Entering =
    QStringLiteral("Перевод устройства в режим программирования ...");
inline const QString C_Prog_Writing = QStringLiteral("Программирование ...");
inline const QString C_Prog_Done = QStringLiteral("Программирование завершено успешно.");
inline const QString C_Prog_Failed = QStringLiteral("Ошибка программирования. ");
inline const QString C_Prog_LinkFailed = QStringLiteral("Ошибка связи.");
inline const QString C_Prog_NoLoader = QStringLiteral(
    "Подключенное устройство неможет быть запрограммировано. Неудалось загрузить загрузчик.");
inline const QString C_Prog_ExchangeFault = QStringLiteral("Произошел сбой обмена....");
inline const QString C_Prog_Comparing = QStringLiteral("Сравнение ...");
inline const QString C_Prog_Different = QStringLiteral("Разные версии ВПО.");
inline const QString C_Prog_Same = QStringLiteral("Одинаковые версии ВПО.");
inline const QString C_Prog_CompareNotInLoader =
    QStringLiteral("Газоанализатор не в режиме программирования. Сравнение выполняется в режиме "
                   "программирования.");
inline const QString C_Prog_Restarting = QStringLiteral("Рестарт ...");
inline const QString C_Prog_Restarted = QStringLiteral("Рестарт выполнен.");
inline const QString C_Prog_RestartSpoiltDone =
    QStringLiteral("Ответ на рестарт искажён, но загрузчик больше не работает: рестарт выполнен.");
inline const QString C_Prog_RestartSpoiltLoader =
    QStringLiteral("Ответ на рестарт искажён: газоанализатор остался в загрузчике.");
inline const QString C_Prog_RestartSpoiltUnknown =
    QStringLiteral("Ответ на рестарт искажён: выполнен ли он, неизвестно.");
// A restart without an answer: the loader's status query after it told what runs.
inline const QString C_Prog_RestartNoAnswerDone =
    QStringLiteral("Нет ответа на рестарт, но загрузчик больше не работает: рестарт выполнен.");
inline const QString C_Prog_RestartNoAnswerLoader =
    QStringLiteral("Нет ответа на рестарт: газоанализатор остался в загрузчике.");
inline const QString C_Prog_InLoader = QStringLiteral("Газоанализатор в режиме программирования.");
inline const QString C_Prog_RestartedNotIdentified = QStringLiteral(
    "Рестарт выполнен, но газоанализатор не ответил на опрос. Выполните поиск адаптеров снова.");
// Asked before the window closes on a detector in its loader with no verified image in its flash.
inline const QString C_Prog_AskRestart =
    QStringLiteral("Газоанализатор в режиме программирования, проверенное ВПО в него не записано.\n"
                   "Перезагрузить газоанализатор? Запустится то ВПО, что сейчас во флэш-памяти.\n"
                   "«Нет» — окно остаётся открытым, чтобы программировать снова.");
// The same question while the image is being written, or while the detector is being switched
// into its loader: the window's work waits for the answer.
inline const QString C_Prog_AskRestartWriting = QStringLiteral(
    "Идёт программирование газоанализатора, проверенное ВПО в него ещё не записано.\n"
    "Прервать программирование и перезагрузить газоанализатор? Запустится то ВПО, что сейчас "
    "во флэш-памяти.\n«Нет» — программирование продолжится.");
inline const QString C_Prog_AskRestartEntering = QStringLiteral(
    "Газоанализатор переводится в режим программирования.\n"
    "Перезагрузить газоанализатор, как только ответит его загрузчик? Запустится то ВПО, что "
    "сейчас во флэш-памяти.\n«Нет» — окно остаётся открытым.");
inline const QString C_Prog_ClosedRestarted =
    QStringLiteral("Окно программирования закрыто: газоанализатор перезапущен.");
// Neither the restart nor the loader's status query after it was answered: the detector is
// still believed in its loader.
inline const QString C_Prog_ClosedNoAnswer = QStringLiteral(
    "Окно программирования закрыто, но газоанализатор не отвечает: последним он был в режиме "
    "программирования. Проверьте связь с ним, затем откройте окно программирования и нажмите "
    "«Перезагрузка».");
inline const QString C_Prog_ClosedNotRestarted = QStringLiteral(
    "Окно программирования закрыто, но газоанализатор не перезапущен (%1): он остался в режиме "
    "программирования. Откройте окно программирования и нажмите «Перезагрузка».");

// An image read from a file: its bytes padded with 0xFF to a multiple of 4, or why it was refused.
struct FirmwareImage
{
    std::vector<uint8_t> bytes;
    QString error; // empty when loaded
};
FirmwareImage readFirmwareImage(const QString &path);
// The byte offset of the first 32-bit word in [from, to) that differs, or nothing.
std::optional<std::size_t> firstDifferentWord(const std::vector<uint8_t> &a,
                                              const std::vector<uint8_t> &b, std::size_t from,
                                              std::size_t to);

class FirmwareModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 100;

    enum class Phase
    {
        Idle,
        QueryStatus, // the first status query (status_GotoProgramming)
        EnterLoader, // write enable and go-to-programming
        WaitLoader,  // the countdown while the loader starts (status_WaitGoProgramming)
        QueryAgain,  // the status query after the countdown
        Writing,     // a write batch of the loop (status_FlashWrite)
        Verifying,   // its read-back batch
        CheckLoader, // the status query before a comparison: only a loader answers its reads
        Comparing,   // a read batch of the comparison (status_compare)
        Restarting,
        // The loader's status query after a restart that got no answer: the restart may have
        // started the firmware all the same.
        RestartCheck,
        // After the restart of a detector known only by its loader (found so by the adapter
        // search): its identification read, then its synchronisation opens.
        Identifying,
        ManualLoader // write enable and go-to-programming by hand, nothing follows
    };

    // Raises the adapter's time-outs for the loader's long frames (at the next open).
    FirmwareModel(DetectorLink *link, const TDevicePair &pair, QObject *parent = nullptr);
    // Puts the adapter's time-outs back. A batch still running keeps the buffers it shares.
    ~FirmwareModel() override;

    BatchRun &run() { return m_run; }
    Phase phase() const { return m_phase; }
    // A loop or a batch of this window runs: load, program, compare and restart are refused.
    bool busy() const { return m_phase != Phase::Idle || m_run.running(); }
    bool imageLoaded() const { return m_image != nullptr; }
    // The detector runs its loader (as the link knows it), or is being switched into it.
    bool loaderAtStake() const;
    // The flash holds the loaded image, verified: programming ended well, or a comparison found
    // the flash equal to it.
    bool verified() const { return m_verified; }
    // Whether closing the window now needs the user's word: the detector is (or may soon be) in
    // its loader and no verified image is in its flash.
    bool closeNeedsAnswer() const { return loaderAtStake() && !m_verified; }
    // The window closes: a detector in its loader is restarted, after the batch in flight if one
    // runs, by a run owned by `parent` (which outlives the window); the exchange log tells the
    // end, and a restart that fails is said in a message, so the detector is never left in its
    // loader unsaid. Nothing when the loader is not at stake.
    void restartOnClose(QObject *parent, const QString &caption);
    // The question closeNeedsAnswer asks, saying what is under way.
    QString closeQuestion() const;
    std::size_t imageLength() const { return m_image ? m_image->size() : 0; }

    // "Выберете файл ВПО": the open dialog in "release", then loadFile.
    bool chooseFile();
    // Loads an image; a refused file (empty, over 1 MiB, unreadable) changes nothing.
    bool loadFile(const QString &path);
    bool enterLoader(); // "Включить режим программирования"
    bool program();     // "Программировать"
    bool compare();     // "Сравнить"
    // "Перезагрузка"; a detector the program knew only by its loader is identified after it
    // and then synchronised as a detector found by the search is.
    bool restart();

    QString status() const { return m_status; }     // Edit2
    QString fileName() const { return m_fileName; } // Edit1
    int progressValue() const { return m_value; }
    int progressMaximum() const { return m_maximum; }
    // The flash address of the first word that failed its verification last.
    uint32_t failedAddress() const { return m_failedAddress; }

    std::function<void()> onChanged;

private:
    void finished(const TBatchOutcome &outcome);
    void stepTick();
    void setStatus(const QString &text);
    // The run is over, whether it succeeded or not: idle, with `text` as the status.
    void endRun(const QString &text);
    void startWriting();
    // After a restart the firmware runs: a detector known only by its loader is identified
    // first; `text` is the status meanwhile and after.
    void identifyAfterRestart(const QString &text);
    void writeBatch();
    void readBatch(Phase phase);
    std::size_t blockCount() const;
    std::size_t blocksBefore(std::size_t offset) const;
    bool reopen();
    void changed();

    DetectorLink *m_link;
    TDevicePair m_pair;
    BatchRun m_run;
    Phase m_phase = Phase::Idle;
    // Shared with the commands of a running batch (MassivData, MassivRead).
    std::shared_ptr<std::vector<uint8_t>> m_image;
    std::shared_ptr<std::vector<uint8_t>> m_read;
    // Offsets from the flash base: the batch in hand is [m_batchStart, m_batchEnd).
    std::size_t m_batchStart = 0;
    std::size_t m_batchEnd = 0;
    int m_failures = 0;  // ErrorWriteFlash
    int m_countdown = 0; // CompareWaitGoto
    // Neither the last restart nor the status query after it was answered: closing the window
    // asks the loader first instead of restarting once more.
    bool m_restartUnanswered = false;
    // A run carried on for the closed window puts the adapter's time-outs back when it ends.
    bool m_timeoutCarried = false;
    bool m_verified = false;
    int m_base = 0; // progress before the batch in hand
    uint32_t m_failedAddress = 0;
    QString m_status = C_Prog_ChooseFile;
    QString m_fileName = C_Prog_NoFile;
    int m_value = 0;
    int m_maximum = 1;
};
