#pragma once
// The values a detector gets when it is set up anew: the system block of a new model variant and
// the calibration of a channel whose sensor was chosen afresh. The factory setup, the board
// setup and the sensor installation all start from these.

#include <cstdint>

#include "data/detector_record.h"
#include "data/model_tables.h"
#include "data/sensor_catalogue.h"

// The pressure of the calibration conditions, hPa.
inline constexpr float C_Press_Default = 999.92f;

// The identity and system block of a new detector of `variant`, made on `date` (packed
// day << 24 | month << 16 | year): model code, date, serial number 0, and the switches,
// display, battery, calibration and password defaults. The rest of the block is the caller's.
void applyVariantSystemDefaults(TTypeDevaseStructure &record, const TTypeDev &variant,
                                int32_t date);

// The calibration of a channel fitted with the sensor of catalogue row `row` on `date`: normal
// temperature and pressure, thresholds 1 and 2 enabled, the row's mixtures and their voltages,
// automatic correction on, the row's voltage offset.
void applyChannelCalibrationDefaults(TTypeDataCell &cell, const TTypeDecriptionCell &row,
                                     int32_t date);
