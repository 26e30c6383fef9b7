// How a writing window names a write and the write its batch stopped at: the one failure line
// every writing window shows.
#include <gtest/gtest.h>

#include "link/command_set.h"
#include "ui/write_failure.h"

namespace {

// Every command that changes the detector, with the name the engineer reads; a command no
// window writes has none, so no line names it.
TEST(WriteFailure, EveryWriteCommandHasItsName)
{
    // Each case pairs a command with the exact name writeCommandName must give. An empty name
    // means no failure line will ever name that command: the data write with no name, and the two
    // read commands, are listed to prove they get none. Both PGS corrections share one name, and
    // each channel's settings, characteristics and whole block each have their own wording.
    const struct
    {
        TTypeCommand command;
        const char *name;
    } cases[] = {
        {Write_command_Enable, "разрешение записи"},
        {Write_command_Disable, "запрет записи"},
        {Write_command_Cell_0_do, "настройки канала 1"},
        {Write_command_Cell_0_fo_0, "характеристика 1 канала 1"},
        {Write_command_Cell_0_fo_3, "характеристика 4 канала 1"},
        {Write_command_Cell_1_do, "настройки канала 2"},
        {Write_command_Cell_1_fo_1, "характеристика 2 канала 2"},
        {Write_command_Cell_2_do, "настройки канала 3"},
        {Write_command_Cell_2_fo_2, "характеристика 3 канала 3"},
        {Write_command_Cell_3_do, "настройки канала 4"},
        {Write_command_Cell_3_fo_0, "характеристика 1 канала 4"},
        {Write_command_Cell_4_do, "настройки канала 5"},
        {Write_command_Cell_4_fo_3, "характеристика 4 канала 5"},
        {Write_command_Cell_0, "канал 1"},
        {Write_command_Cell_1, "канал 2"},
        {Write_command_Cell_2, "канал 3"},
        {Write_command_Cell_3, "канал 4"},
        {Write_command_Cell_4, "канал 5"},
        {Write_command_gasAlertData, ""},
        {Write_command_gasAlertSys, "системные параметры"},
        {Write_command_gasAlertSysNotFlash, "звук, вибрация и выходы"},
        {flash_commanda_Write_data, "область настроек"},
        {Write_command_Goto_programming, "переход в загрузчик"},
        {Write_command_Sys_Time, "часы газоанализатора"},
        {Write_Correct_PGS1, "корректировка по ПГС"},
        {Write_Correct_PGS2, "корректировка по ПГС"},
        {Write_command_Restart, "перезапуск"},
        {Write_command_gasAlertSys_temperature_correct, "калибровка датчика температуры"},
        {WriteComand_CtreateCopy_SystemGA, "резервная копия настроек"},
        {WriteComand_CtreateRestore_SystemGA, "восстановление настроек"},
        {Write_Correct_TestPSB, "проверка платы"},
        {Write_command_gasAlertSys_array1, "время задержки и период корректировки"},
        {Read_command_reg_Servese_parametr, ""},
        {Read_command_reg_Channal3, ""},
    };
    for (const auto &c : cases) {
        // The command's number is shown in a failing expectation, since the case holds no text of
        // its own.
        SCOPED_TRACE(int(c.command));
        EXPECT_EQ(writeCommandName(c.command), c.name);
    }
}

// The line for each way a write batch can stop, and none for a batch that did not fail.
TEST(WriteFailure, OneLineForEveryWayAWriteStops)
{
    // Each case lists a batch's problems in the order the batch met them, with the single line
    // failedWriteLine must build. A block that was skipped after a refused one adds nothing to the
    // line. A refused Write_command_Disable adds its own sentence at the end, whether the batch
    // met it first or last. A disable left unanswered is treated like any other unanswered write.
    // A batch with no problems gives an empty line.
    const struct
    {
        const char *name;
        std::vector<TBatchProblem> problems;
        const char *line;
    } cases[] = {
        {"done", {}, ""},
        {"channel 3 refused",
         {{TBatchFault::RefusedByDetector, Write_command_Cell_2, {}},
          {TBatchFault::Skipped, Write_command_Cell_3, {}}},
         "Не записано: канал 3 — газоанализатор отказал в команде."},
        {"channel 3 unanswered",
         {{TBatchFault::GaveUp, Write_command_Cell_2, {}}},
         "Запись не подтверждена: канал 3 — газоанализатор не отвечает."},
        {"a reply that failed its checks",
         {{TBatchFault::Dropped, Write_command_gasAlertSys, {}}},
         "Запись не подтверждена: системные параметры — ответ газоанализатора не принят."},
        {"write enable refused",
         {{TBatchFault::RefusedByDetector, Write_command_Enable, {}}},
         "Не записано: разрешение записи — газоанализатор отказал в команде."},
        {"restart unanswered",
         {{TBatchFault::GaveUp, Write_command_Restart, {}}},
         "Запись не подтверждена: перезапуск — газоанализатор не отвечает."},
        {"a restore block refused",
         {{TBatchFault::RefusedByDetector, flash_commanda_Write_data, {}}},
         "Не записано: область настроек — газоанализатор отказал в команде."},
        {"a block that may not go out",
         {{TBatchFault::RefusedByBuilder, Write_command_Cell_1, "Такие пороги недопустимы."}},
         "Не записано: канал 2 — команда не может быть отправлена: Такие пороги недопустимы."},
        {"a block never read",
         {{TBatchFault::NotRead, Write_command_gasAlertSysNotFlash, "системные параметры"}},
         "Не прочитано из газоанализатора: системные параметры. Считайте газоанализатор и "
         "повторите запись."},
        {"another window's batch ran",
         {{TBatchFault::Busy, 0, {}}},
         "Газоанализатор занят другой операцией. Повторите после её завершения."},
        {"the detector runs its loader",
         {{TBatchFault::InLoader, 0, {}}},
         "Газоанализатор в режиме программирования. Выйти из него можно в окне программирования "
         "кнопкой «Перезагрузка»."},
        {"adapter gave up earlier",
         {{TBatchFault::NotAccepting, 0, {}}},
         "Запись не завершена: нет связи с газоанализатором."},
        {"worker stopped",
         {{TBatchFault::Stopped, 0, {}}},
         "Запись не завершена: обмен остановлен."},
        {"the bracket's disable refused",
         {{TBatchFault::RefusedByDetector, Write_command_Disable, {}}},
         "Газоанализатор отказал в запрете записи: запись в него остаётся открытой."},
        {"a block refused, then the disable",
         {{TBatchFault::RefusedByDetector, Write_command_Cell_2, {}},
          {TBatchFault::Skipped, Write_command_Cell_3, {}},
          {TBatchFault::RefusedByDetector, Write_command_Disable, {}}},
         "Не записано: канал 3 — газоанализатор отказал в команде. Газоанализатор отказал в "
         "запрете записи: запись в него остаётся открытой."},
        {"the out-of-turn disable refused, then a block unanswered",
         {{TBatchFault::RefusedByDetector, Write_command_Disable, {}},
          {TBatchFault::GaveUp, Write_command_gasAlertSys, {}}},
         "Запись не подтверждена: системные параметры — газоанализатор не отвечает. "
         "Газоанализатор отказал в запрете записи: запись в него остаётся открытой."},
        {"a disable unanswered is no refusal",
         {{TBatchFault::GaveUp, Write_command_Disable, {}}},
         "Запись не подтверждена: запрет записи — газоанализатор не отвечает."},
    };
    // The same outcome is also passed to failedReadLine, so both lines are checked against one
    // batch.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBatchOutcome o;
        o.problems = c.problems;
        EXPECT_EQ(failedWriteLine(o), c.line);
        // A read refused before it went out says why in the same words; any other failed read
        // says the window's own failure (a refused disable has a table of its own below).
        if (disableRefused(o))
            continue;
        // A batch refused as Busy or InLoader reads the same as the write line. Every other case,
        // even "done" with no problems at all, must give back the window's own text unchanged.
        const bool refused = !c.problems.empty() && (c.problems[0].fault == TBatchFault::Busy ||
                                                     c.problems[0].fault == TBatchFault::InLoader);
        EXPECT_EQ(failedReadLine(o, "чтение не выполнено"),
                  refused ? c.line : "чтение не выполнено");
    }
}

// A failed read says the window's own failure, the busy message for a batch refused as busy, and
// the refused write disable by name: alone when the reads themselves went through.
TEST(WriteFailure, AFailedReadNamesARefusedDisable)
{
    // The refused-disable sentence, used alone or after the window's own text.
    const std::string refused = C_Msg_DisableRefused;
    const struct
    {
        const char *name;
        std::vector<TBatchProblem> problems;
        // A std::string, so an expected line can be joined with `+` from the window's text and the
        // refused sentence.
        std::string line;
    } cases[] = {
        {"a read unanswered", {{TBatchFault::GaveUp, Read_command_reg_Channal1, {}}}, "Сбой."},
        {"busy", {{TBatchFault::Busy, 0, {}}}, C_Msg_DetectorBusy},
        {"only the disable refused",
         {{TBatchFault::RefusedByDetector, Write_command_Disable, {}}},
         refused},
        {"the disable refused and a read unanswered",
         {{TBatchFault::RefusedByDetector, Write_command_Disable, {}},
          {TBatchFault::GaveUp, Read_command_reg_Channal1, {}}},
         "Сбой. " + refused},
        {"another command refused",
         {{TBatchFault::RefusedByDetector, Write_command_Sys_Time, {}}},
         "Сбой."},
    };
    // Each case is checked against "Сбой." as the window's own text, which the expected lines are
    // built from.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBatchOutcome o;
        o.problems = c.problems;
        EXPECT_EQ(failedReadLine(o, "Сбой."), c.line);
    }
}

// The groups a refusal names, in record order, whatever order the batch met them in.
TEST(WriteFailure, UnreadGroupsAreNamedInRecordOrder)
{
    // The groups are given in one order, and the names come back in record order, with the system
    // group ahead of the channel. A zero mask names nothing and gives an empty string.
    EXPECT_EQ(unreadGroupNames(recordGroupOfCell(2) | RG_System), "системные параметры, канал 3");
    EXPECT_EQ(unreadGroupNames(RG_Supplementary | recordGroupOfCell(4)),
              "время задержки и период корректировки, канал 5");
    EXPECT_EQ(unreadGroupNames(0), "");
}

} // namespace
