#pragma once
// The sensor installation (TufmSetCell) without its widgets: the 57 sensor entries, filling a
// channel from the chosen sensor (CreateNewCell), the model-variant check and the write of the
// whole channel with its four characteristic slots.

#include <optional>
#include <string>
#include <vector>

#include "data/model_tables.h"
#include "settings/characteristic_picker_model.h"
#include "settings/settings_model.h"

inline constexpr const char *C_Msg_SensorNotAllowed =
    "Для данного типа исполнения газоанализатора выбранный датчик устанавливать нельзя.";
inline constexpr const char *C_Msg_InstallDone = "Запись г/а закончена";
inline constexpr const char *C_Msg_NoChannelOrSensor = "Не выбран канал или датчик.";

inline constexpr const char *C_Sensor_Separator = "--------------------------";

// One entry of the sensor box; separators choose nothing.
struct TSensorEntry
{
    std::string name;
    const TTypeDecriptionCell *row = nullptr; // null for a separator
};
const std::vector<TSensorEntry> &sensorEntries();

// Fills cell[channel] from the chosen catalogue row and the variant's gains (CreateNewCell).
void CreateNewCell(TTypeDevaseStructure &record, int channel, const TTypeDecriptionCell &row,
                   int32_t today, const TFeatureList &FD);
// The installation as it goes out: the channel filled anew from the sensor onto `record` (what
// the detector holds now), with the slot choices of `chosen` (the window's edited channel).
void installOnto(TTypeDevaseStructure &record, int channel, const TTypeDecriptionCell &row,
                 const TTypeDataCell &chosen, int32_t today, const TFeatureList &FD);
// Whether the variant lets the sensor in that channel.
bool sensorAllowed(const TTypeDev &model, int channel, const TTypeDecriptionCell &row);
// A kind chosen for a slot: a chosen characteristic of another kind no longer applies.
void setSlotKind(TTypeDataCell &cell, int slot, int kind);

// The write (SpeedButton1Click): the four range texts parse first, all or none are stored.
TSettingsWrite storeInstallation(TTypeDevaseStructure &record, int channel,
                                 const TTypeDecriptionCell *row, const std::string ranges[4]);
