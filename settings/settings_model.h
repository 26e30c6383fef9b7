#pragma once
// What the settings window decides without its widgets: which channels it lists, what a tab's
// write stages and queues, and how a batch that ended is judged. Each tab is a page with load
// (controls from the record), store (checks, then stages into the record and names its commands)
// and the problem that stops its write; the window shows the problem and queues one batch.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/detector_record.h"
#include "link/batch_outcome.h"
#include "link/command_set.h"

inline constexpr const char *C_Caption_Setting = "Настройки газоанализатора  ";
inline constexpr const char *C_Msg_WriteFailed = "Запись не завершена. Ошибка связи.";
inline constexpr const char *C_Msg_ReadFailed =
    "Чтение не завершено. Ошибка связи. Отчет не записан.";

// Listed channels: gas neither 0 nor above 233, in channel order.
struct TListedChannels
{
    std::array<uint8_t, C_Channel_Count> indexCell{255, 255, 255, 255, 255};
    int32_t CountChannal = 0;

    bool listed(int channel) const;
};
TListedChannels findeChannal(const TTypeDevaseStructure &record);

// What a tab's store gives the window.
struct TSettingsWrite
{
    enum class Bracket
    {
        WriteEnableDisable, // 29, the commands, 30
        RestoreEnds,        // 29, the commands (the restore ends the batch)
        None                // the commands alone (reads)
    };
    // Shown first; the write still goes on (a value raised to its limit).
    std::vector<std::string> notes;
    // Stops the write: shown, nothing staged, nothing queued.
    std::string problem;
    // The commands between the bracket; empty means nothing to write.
    std::vector<TTypeCommand> commands;
    Bracket bracket = Bracket::WriteEnableDisable;

    bool stopped() const { return !problem.empty(); }
    bool empty() const { return commands.empty(); }
};

// The whole batch of a write, bracket included.
std::vector<TTypeCommand> batchCommands(const TSettingsWrite &write);

// A batch is judged failed when its outcome failed or when none of its commands was queued (an
// adapter that took nothing must not end "as after a success").
bool batchFailed(const TBatchOutcome &outcome, const std::vector<TQueueResult> &queued);

// The detector's own password: 2 to 5 digits.
inline constexpr const char *C_Msg_PasswordLength =
    "Длина пароля должна быть не менее 2 и не более 5 символов.";
inline constexpr const char *C_Msg_PasswordDigits =
    "При вводе пароля можно использовать только цифры от 0 до 9.";
inline constexpr const char *C_Msg_DetectorPasswordsDiffer = "Пароли несовпадают";
// Packs a password into passw[0..1], low byte first; empty text when it packs, else why not.
std::string packDetectorPassword(const std::string &password, int32_t passw[2]);

