#pragma once
// The factory setup without its widgets: the variant list and what a variant or a gas choice
// resets in the record, the characteristic slots (files chosen for a slot, the match of what a
// read brought, the release of a closing window's list), the unit and kind rules of the channel
// tabs, the read-back of typed values into the record, and the command lists of the read and
// the writes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>

#include "data/detector_record.h"
#include "data/model_tables.h"
#include "link/command_set.h"
#include "settings/characteristic_picker_model.h"
#include "ui/write_failure.h"

// Texts of the window.
inline constexpr std::string_view C_Msg_ReadDone = "Чтение г/а закончено";
inline constexpr std::string_view C_Msg_WriteDone = "Запись г/а закончена";
inline constexpr std::string_view C_Msg_FactoryReadFailed = "Чтение не завершено. Ошибка связи.";
inline constexpr std::string_view C_Msg_VariantReset =
    "Внимание!!! Выбор изменение типа приведет к сбросу всех установок. Хотите выбрать новый тип?";
inline constexpr std::string_view C_Msg_NoChannel5 =
    "У газоанализатора нет канала 5: запись канала не выполнена.";
inline constexpr std::string_view C_Text_NotChosen = "не выбран";

// Page indexes of the tab control: the settings page sits between channels 4 and 5.
inline constexpr int C_Page_Settings = 4;
inline constexpr int C_Page_Channel5 = 5;
inline constexpr int C_Page_Count = 6;
// The channel a page shows, -1 for the settings page.
int pageChannel(int page);
// Channels 1 to 4 have threshold boxes on the settings page; channel 5 has none.
inline constexpr int C_Threshold_Channels = 4;
// The channel block alone (no characteristic slots) of channel 0..4.
TTypeCommand channelBlockWrite(int channel);

// Variant list: the 18 rows of the first family, then the 45 of the second.
inline constexpr int C_Variant_Count = int(C_Count_TypeDevModels + C_Count_TypeDev_R72);
std::vector<std::string> variantNames();
// The model row of a list position; null outside the list.
const TTypeDev *GetTypedev(int position);
// The position whose name is that of the record's model row, else 0.
int variantPositionOf(const TTypeDevaseStructure &record);

// day << 24 | month << 16 | year, as DataMake and data_correct hold dates.
int32_t packedDate(const QDate &date);
// Today by the platform's clock, packed.
int32_t packedToday();

// A confirmed variant change: identity, system settings and every channel from the variant's
// row; characteristic files chosen for the slots. The values read (FeatureRead) stay.
void applyVariant(TTypeDevaseStructure &record, const TTypeDev &row, int32_t today,
                  const TFeatureList &FD);
// A gas chosen in a channel's gas box (position 0 is "не выбран", the free channel). Gains come
// from the record's own model row. False, with nothing changed, when the position names no
// offered gas.
bool CreateNewGas(TTypeDevaseStructure &record, int channel, int position, int32_t today,
                  const TFeatureList &FD);
// For each slot with a kind: the first file of that kind filed under the channel's gas.
void FaidFeatures(TTypeDataCell &cell, const TFeatureList &FD);
// After a read: each slot takes the first file equal to what the detector holds; a
// characteristic that matches no file is kept as read (an owned copy), so a later write sends
// it back unchanged rather than empty.
void matchReadFeatures(TTypeDataCell &cell, const TFeatureList &FD);
// The choice of the picker for one slot: the reference only (what was read stays as read).
void pickFeature(TTypeDataCell &cell, int slot, const TPickedFeature &picked);
// Whether a slot's choice is an entry of FD.
bool pointsInto(const std::shared_ptr<const TFeaturesData> &chosen, const TFeatureList &FD);

// Units of the unit box: ppm, mg/m3, %vol, %lel.
uint8_t GetUnitGasFromListing(int position);
// The box position of a unit code, -1 for a code outside the four.
int unitPosition(int unit);
void SetUnitChannal(TTypeDataCell &cell, uint8_t unit);
// A new sensor kind: the gas goes back to "not chosen" with it, so the detector is never sent a
// kind with a gas the screen no longer shows.
void changeSensorKind(TTypeDataCell &cell, int position);

// The names of a channel's gas box: "не выбран", then the gases offered for its kind.
std::vector<std::string> gasNames(int physics);

// The upper mixture is kept below the range end: PGS[1] := 0.8 x EndRange when EndRange is not
// above it.
void keepMixtureBelowRange(TTypeDataCell &cell);
// mm Hg typed to the hPa the detector keeps.
float pressureFromMmHg(int32_t mmHg);

// A typed edit and the text it showed when filled: an edit left as shown keeps the record's
// value exactly, rather than the value of its rounded text.
struct TTypedText
{
    std::string text;
    std::string shown;
    bool edited() const { return text != shown; }
};

struct TChannelTexts
{
    TTypedText startMeasure, EndMeasure, startRange, EndRange;
    std::array<TTypedText, 4> Porog;
    int physicsPosition = -1; // -1: no valid selection, physics kept
};
// Whether an edit of the tab differs from what it showed when filled.
bool channelTextsEdited(const TChannelTexts &texts);
// Copies a channel tab into the record; the first problem in words (the fields before it stay
// staged), empty when all went in.
std::string WriteCellData(TTypeDataCell &cell, const TChannelTexts &texts);

struct TSettingsTexts
{
    std::array<TTypedText, C_Channel_Count> offset;
    TTypedText date;
    TTypedText displayOff;                               // minutes
    bool sound = false, vibro = false, keySound = false; // ticked: on (stored 0)
    TTypedText soundHz, contrast;
    int battery = -1; // -1: no valid selection, AKBType kept
    std::string pressureMmHg, temperatureC;
    TTypedText serial;
    // [channel 0..3][threshold 0..3]: ticked writes byte 1, unticked 0.
    std::array<std::array<bool, 4>, 4> thresholds{};
};
struct TSettingsStage
{
    std::string offsetProblem; // shown, the write goes on
    std::string problem;       // shown, the write stops
};
TSettingsStage SetParametyrFromForm(TTypeDevaseStructure &record, const TSettingsTexts &texts);
// The groups (TRecordGroup) the header and the settings page hold edits of against `copy`: the
// system block, and a channel for its offset or threshold boxes.
uint32_t settingsEdits(const TSettingsTexts &texts, const TTypeDevaseStructure &copy);

inline constexpr uint32_t C_DisplayOff_Max = 65535;
// The serial as the four-digit edit shows it; empty when it cannot be shown in four digits.
std::string serialText(int32_t serialMake);

// Commands of the read and the writes, in the order they are sent. The settings page sends the
// system block and the channel blocks of channels 1 to 4, which carry its threshold boxes.
std::vector<TTypeCommand> readCommands();
std::vector<TTypeCommand> fullWriteCommands();
std::vector<TTypeCommand> pageWriteCommands(int page);


// The groups (TRecordGroup) a write batch may have changed in the record: those of the writes
// before the first failed one (confirmed), and the failed one's when it went out without a valid
// reply (marked not read). A write refused, or never sent, changed nothing: the window keeps
// its edits of it.
uint32_t groupsWrittenBy(const std::vector<TTypeCommand> &commands, const TBatchOutcome &outcome);

// The settings page's own snapshot: the system block (with the identity) as edited, and the
// channel blocks of channels 1 to 4 as the detector holds them (`record`) but for the threshold
// enables of the page's boxes, so no unsent edit of a channel page rides along.
TTypeDevaseStructure settingsPageStage(const TTypeDevaseStructure &edited,
                                       const TTypeDevaseStructure &record);
// After a settings page write: the copy takes the system block and the threshold enables (with
// the channels' read state) of the groups written from the record and keeps the channel pages'
// edits.
void takeSettingsPage(const TTypeDevaseStructure &record, TTypeDevaseStructure &copy,
                      uint32_t groups);
