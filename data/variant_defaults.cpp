/*
 * Writes fixed defaults into a new variant's record and into a freshly fitted channel's
 * calibration. Each function sets only the fields it assigns, so the rest of the record or cell
 * keeps the caller's values. The channel's mixtures, their voltages and its offset are copied
 * straight from the catalogue row.
 */
#include "data/variant_defaults.h"

void applyVariantSystemDefaults(TTypeDevaseStructure &record, const TTypeDev &variant, int32_t date)
{
    record.DataMake = date;
    record.TypeDev = makeTypeDev(variant.mode, variant.iRK, variant.isp);
    record.SerialMake = 0;
    TTypeSystemParametr &s = record.SystemParametr;
    s.TimeOledOff = 300;
    s.SoundOnOff = 0;
    s.VibroOnOff = 0;
    s.ChargeOnOff = 0;
    s.SoundHz = 2700;
    s.Contrast = 70;
    s.AKBType = variant.AKB;
    s.SourceTemp = 0;
    s.KeySound = 0;
    s.TimeOffBreak = 0;
    s.Calibr_temp_coff = 1.0f;
    s.Calibr_temp_value = 20.0f;
    s.Calibr_press_coff = 1.0f;
    s.Calibr_press_value = C_Press_Default;
    s.passw[0] = -1;
    s.passw[1] = -1;
}

void applyChannelCalibrationDefaults(TTypeDataCell &cell, const TTypeDecriptionCell &row,
                                     int32_t date)
{
    // Both calibration points start from the same temperature and pressure.
    cell.temp[0] = cell.temp[1] = 20.0f;
    cell.press[0] = cell.press[1] = C_Press_Default;
    cell.porog_enable = 0x101;
    cell.data_correct = date;
    cell.Upgs[0] = row.Upgs[0];
    cell.Upgs[1] = row.Upgs[1];
    cell.PGS[0] = row.PGS[0];
    cell.PGS[1] = row.PGS[1];
    cell.autoCalibrovka = 1;
    cell.U_offset = row.U_offset;
    cell.extra_param = 0;
}
