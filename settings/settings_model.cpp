/*
 * Helpers shared by the settings tabs: which channels hold a sensor, how a write becomes a command
 * batch, whether a batch failed, and how a detector password is packed.
 */
#include "settings/settings_model.h"

#include "ui/write_failure.h"

bool TListedChannels::listed(int channel) const
{
    for (int i = 0; i < CountChannal; ++i)
        if (indexCell[i] == channel)
            return true;
    return false;
}

TListedChannels findeChannal(const TTypeDevaseStructure &record)
{
    TListedChannels l;
    // A channel counts when its gas is 1 to 233, and channels are kept in ascending order.
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        const uint8_t gas = record.cell[c].gas;
        if (gas != 0 && gas <= 233)
            l.indexCell[l.CountChannal++] = static_cast<uint8_t>(c);
    }
    return l;
}

std::vector<TTypeCommand> batchCommands(const TSettingsWrite &write)
{
    std::vector<TTypeCommand> all;
    all.reserve(write.commands.size() + 2);
    // Any bracket adds Enable first; only WriteEnableDisable adds Disable last.
    if (write.bracket != TSettingsWrite::Bracket::None)
        all.push_back(Write_command_Enable);
    for (TTypeCommand c : write.commands)
        all.push_back(c);
    if (write.bracket == TSettingsWrite::Bracket::WriteEnableDisable)
        all.push_back(Write_command_Disable);
    return all;
}

bool batchFailed(const TBatchOutcome &outcome, const std::vector<TQueueResult> &queued)
{
    if (outcome.failed())
        return true;
    // The batch counts as failed unless at least one result was queued, so an empty list is a
    // failure.
    for (const TQueueResult &q : queued)
        if (q.kind == TQueueResult::Queued)
            return false;
    return true;
}

std::string packDetectorPassword(const std::string &password, int32_t passw[2])
{
    if (password.size() < 2 || password.size() > 5)
        return C_Msg_PasswordLength;
    for (char ch : password)
        if (ch < '0' || ch > '9')
            return C_Msg_PasswordDigits;
    // Character codes go four to a word, lowest byte first. "12345" puts '1' in the low byte of
    // words[0], '4' in its high byte, and '5' alone in words[1]. An empty return means success.
    uint32_t words[2] = {0, 0};
    for (std::size_t i = 0; i < password.size(); ++i)
        words[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(password[i])) << (8 * (i % 4));
    passw[0] = static_cast<int32_t>(words[0]);
    passw[1] = static_cast<int32_t>(words[1]);
    return {};
}

