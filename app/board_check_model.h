#pragma once
// Board check and board setup without a window. The check puts the detector into its test state,
// waits about five seconds of idle ticks, reads the service parameters and live values, and
// reports each board channel's converter inputs against the board's limits, the infrared sensors
// and (boards 0 and 1) the optional modules. The setup fills a copy of the record for a model
// variant and a board from scratch, writes it and restarts the detector; the record takes over
// only what the detector confirmed.

#include <cstddef>
#include <functional>
#include <vector>

#include <QDate>
#include <QObject>
#include <QString>

#include "data/model_tables.h"
#include "ui/batch_run.h"

// One line of the report: par 0 black, 1 red (a failure), 2 bold italic (a heading).
struct ReportLine
{
    QString text;
    int par = 0;
    friend bool operator==(const ReportLine &, const ReportLine &) = default;
};

inline const QString C_Board_LinkFailed = QStringLiteral("Ошибка связи.");
inline const QString C_Board_WriteFailed = QStringLiteral("Запись не завершена. Ошибка связи.");
inline const QString C_Board_Done = QStringLiteral(" Операция окончена.");
inline const QString C_Board_Choose = QStringLiteral("Выберите номер платы.");
inline const QString C_Variant_Choose = QStringLiteral("Выберите исполнение газоанализатора.");
inline const QString C_Board_StatusUnread =
    QStringLiteral("   Параметры газоанализатора не прочитаны: состояние платы неизвестно.");
inline const QString C_Board_NotRead = QStringLiteral(
    "Параметры газоанализатора не прочитаны. Выполните «Проверка» и повторите настройку.");

// The report lines for a board row from what the record holds after the reads (Step_2_end).
// `boardIndex` is the row's place in TypePSB: rows 0 and 1 carry the optional modules.
std::vector<ReportLine> boardReport(const TTypePSB &board, std::size_t boardIndex,
                                    const TTypeDevaseStructure &record);
// The error byte of an infrared sensor in errorCell: byte 2 for CH1 = 3, byte 3 for CH1 = 4,
// byte 0 for any other value.
uint8_t infraredErrorByte(int32_t ch1, int32_t errorCell);
// Fills the record for a variant and a board (Setup_devise) and returns the report lines it adds.
std::vector<ReportLine> setupDevice(TTypeDevaseStructure &record, const TTypeDev &variant,
                                    const TTypePSB &board, const QDate &today);

class BoardCheckModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int C_Timer_Ms = 200;
    static constexpr int C_Wait_Ms = 5000; // the test state settles this long (idle ticks x 200)

    BoardCheckModel(DetectorLink *link, const TDevicePair &pair, QObject *parent = nullptr);

    BatchRun &run() { return m_run; }
    int step() const { return m_step; }
    bool busy() const { return m_step != C_Step_Idle || m_run.running(); }

    // "Проверка" for the board row chosen (-1: none). False, with a message, without a choice.
    bool startCheck(int board);
    // "Настроить" for a variant and a board row: asks a confirmation naming the detector and the
    // variant first; a board row without product data is refused. False when nothing started.
    bool startSetup(int variant, int board);
    // One timer tick (after the batch's own): the step machine, only while the worker is idle.
    void stepTick();
    // The record changed (another window's read or write): the status lines of the last check
    // are made anew from what the record now holds, and the report is shown again.
    void recordChanged(uint32_t groups);

    const std::vector<ReportLine> &report() const { return m_report; }
    std::function<void()> onReportCleared;
    std::function<void(const ReportLine &)> onLine;

private:
    enum class Action
    {
        None,
        Check,
        Setup
    };
    // The steps of the design (indexStepTest): idle, the check's settling wait, one idle tick
    // after its reads, the report, and the end line of a check or setup.
    static constexpr int C_Step_Idle = 0;
    static constexpr int C_Step_Settle = 100;
    static constexpr int C_Step_ReadsDone = 1;
    static constexpr int C_Step_Report = 2;
    static constexpr int C_Step_End = 21;
    // Steps beyond those of the design: the start waits for an idle worker.
    static constexpr int C_Step_StartCheck = 98;
    static constexpr int C_Step_StartSetup = 99;

    void clear();
    void add(const QString &text, int par);
    void add(const std::vector<ReportLine> &lines);
    bool beginCheck();
    bool beginSetup();

    DetectorLink *m_link;
    TDevicePair m_pair;
    BatchRun m_run;
    Action m_action = Action::None;
    int m_step = C_Step_Idle; // indexStepTest
    int m_enableCell = 0;     // EnableCell
    int m_board = -1;
    int m_variant = -1;
    bool m_failed = false;
    bool m_discardNext = false; // the outcome still due belongs to an abandoned start
    TBatchOutcome m_failure;    // the first failed batch of the check or setup
    std::vector<ReportLine> m_report;
    // Where the last check's status lines stand in the report, and how many; none after a
    // setup, a failed check or a new start.
    std::size_t m_statusAt = 0;
    std::size_t m_statusCount = 0;
};
