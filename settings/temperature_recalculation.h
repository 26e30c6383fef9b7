#pragma once
// Recalculation of a channel's temperature characteristics (Kus: sensitivity in percent, kind
// 1; Ifon: background added to the zero signal, kind 2) from the readings of three reference
// mixtures at five temperatures, and the texts the correction window shows them with.
//
// A channel whose entries would give a value that is not a number (a span mixture of 0, equal
// mixtures in the channel record) is refused with a message and its new slots stay as they
// were: no such value may ever reach a characteristic that is written into a detector.

#include <array>
#include <string>
#include <vector>

#include "data/detector_record.h"
#include "settings/piecewise_linear.h"

// The entries at one temperature: mixture concentrations in the channel's display unit and the
// detector's readings of them. Entry 0 is the zero mixture, 2 the span mixture.
struct TEnterMeasure
{
    float temp = 0;
    float PGS[3] = {0, 0, 0};
    float MeasValue[3] = {0, 0, 0};
};

enum TTempregeFeatures : int
{
    Temp_MarginalNegative = 0,
    Temp_Negative = 1,
    Temp_NKY = 2, // normal conditions: contributes its temperature only
    Temp_Positive = 3,
    Temp_MarginalPositive = 4,
};
inline constexpr int C_TempPoints = 5;
inline constexpr float C_DefaultPointTemp[C_TempPoints] = {-38, -20, 20, 40, 48};

struct TEnterTempMeasure
{
    TEnterMeasure TempMeasure[C_TempPoints];
    bool bCorrect = false; // the channel is marked for correction
};
using TEnterTempMeasureAllCell = std::array<TEnterTempMeasure, C_Channel_Count>;

// The four slots of one channel, and of all five.
using TFeaturesDataCell = std::array<TFeaturesData, C_Feature_Slots>;
using TFeaturesDataCellAll = std::array<TFeaturesDataCell, C_Channel_Count>;
// The previous characteristics: the window's own copy of the five channels' slots as read from
// the detector (never references into the record, which the worker writes).
using TFeaturesDataCellGA = std::array<TFeaturesDataCell, C_Channel_Count>;

class TFeaturesCorrect
{
public:
    // Recalculates every marked channel; the others' new slots are left as they are. One
    // message per refused channel, empty when every marked channel was recalculated.
    std::vector<std::string> Feat_CalcFeatToKus(TFeaturesDataCellAll &FeatNew,
                                                const TFeaturesDataCellGA &FeatOld,
                                                const TEnterTempMeasureAllCell &EnTemp,
                                                const TTypeDevaseStructure &record) const;
    // One channel (`channel` 0..4 names it in the message). Nothing when it is not marked;
    // a refusal leaves FeatNew untouched and returns why.
    std::string Feat_Calc_cellToKus(TFeaturesDataCell &FeatNew, const TFeaturesDataCell &FeatOld,
                                    const TEnterTempMeasure &EnTemp, const TTypeDataCell &cell,
                                    int channel) const;

    // The seven function points: the four outer temperatures carry their entries' point values,
    // 5, normal conditions and 35 °C carry the neutral value (Kus 1, Ifon 0).
    static void Feat_Calc_Kus(TLinearFunction &f, const TEnterTempMeasure &EnTemp);
    static void Feat_Calc_Ifon(TLinearFunction &f, const TEnterTempMeasure &EnTemp);

    // The reading extrapolated to zero concentration: through the zero and span entries, or
    // through the middle and span entries when that line falls clearly below zero and the middle
    // mixture is not small.
    static long double zeroReading(const TEnterMeasure &m);
    static long double Feat_Calc_point_Ifon(const TEnterMeasure &m);
    static long double Feat_Calc_point_Kus(const TEnterMeasure &m);
    // Kus from the zero reading and the span entry: (f0 + r2) / p2. Kept in one place, since
    // whether the detector expects this or the measured slope (r2 - f0) / p2 is still to be
    // confirmed with the sensor owner.
    static long double kusOfPoint(long double f0, long double r2, long double p2);

    // Ifon values of the function are concentrations; electrochemical channels keep their
    // background in signal units: (Upgs1 - Upgs0) x 1e6 / (PGS1 - PGS0), in Single as the
    // detector's own fields. Not finite when the two mixtures are equal.
    static float ifonSignalFactor(const TTypeDataCell &cell);
    static void Feat_Mull_Ifon(TLinearFunction &f, long double Coff);

    // Corrects a characteristic's rows with the function: Kus multiplies, Ifon adds.
    static void Feat_offset_cell(TFeaturesData &feat, const TLinearFunction &f, bool multiply);
    // Turns a free slot into a 7 x 2 characteristic of `kind` from the function's points, the
    // values times `scale`; whatever table the free slot carried is replaced. Other fields stay.
    static void Feat_offset_cellAfterZerro(TFeaturesData &feat, const TLinearFunction &f,
                                           uint8_t kind, long double scale);
    static void Feat_Correct_Mull(TFeaturesData &feat, long double CoffMul);
    static void Feat_Correct_Add(TFeaturesData &feat, long double Coff);

    // Memo lines of one characteristic: a title by kind, then one line per column the table
    // really holds, or the single line "     нет характеристики" for an empty slot.
    static std::vector<std::string> Format_TempFeature(const TFeaturesData &feat);
    // Number text for the memo: decimals by magnitude (6 significant digits), the exponent
    // form "5.00E-03" up to 0.01, "0" for zero. A value with more than six integer digits takes
    // the shared fixed formatting's exponent form ("1.23457E6"); NaN prints "NAN".
    static std::string ConvertFToS(long double value);
};

// Whether every value of every column the characteristic holds is finite.
bool featureValuesFinite(const TFeaturesData &feat);
