/*
 * Turns a channel's readings at five temperatures into two seven-point functions, Kus and Ifon,
 * and folds them into a copy of the channel's four characteristic slots. Feat_Calc_cellToKus first
 * screens the entries with pointProblem. It then builds both functions with fillFunction from
 * zeroReading and rescales Ifon for electrochemical channels. Next it corrects the existing Kus
 * and Ifon slots or fills free ones, and checks every result for non-finite values before FeatNew
 * is overwritten. Format_TempFeature and ConvertFToS render slots as memo text.
 */
#include "settings/temperature_recalculation.h"

#include <cmath>
#include <cstdio>

#include "data/codes.h"
#include "data/text_format.h"
#include "platform/decimal.h"

namespace {

// The function point each entry feeds, in point order; -1 for the fixed points.
constexpr int C_PointEntry[TLinearFunction::C_Points] = {
    Temp_MarginalNegative, Temp_Negative, -1, Temp_NKY, -1, Temp_Positive, Temp_MarginalPositive};
// Read only where C_PointEntry holds -1, so only 5 (point 2) and 35 (point 4) are ever used; the
// zeros are never read.
constexpr long double C_FixedPointTemp[TLinearFunction::C_Points] = {0, 0, 5, 0, 35, 0, 0};

// The normal-conditions entry gives its temperature but, like the fixed points, the neutral value;
// value is called only for the four outer entries. With the default temperatures the points run
// -38, -20, 5, 20, 35, 40, 48.
template <typename PointValue>
void fillFunction(TLinearFunction &f, const TEnterTempMeasure &en, long double neutral,
                  PointValue value)
{
    for (int p = 0; p < TLinearFunction::C_Points; ++p) {
        const int e = C_PointEntry[p];
        if (e < 0) {
            f.SetPoint(p, C_FixedPointTemp[p], neutral);
        } else if (e == Temp_NKY) {
            f.SetPoint(p, en.TempMeasure[e].temp, neutral);
        } else {
            f.SetPoint(p, en.TempMeasure[e].temp, value(en.TempMeasure[e]));
        }
    }
}

// Checks temperatures as well as values, since pointProblem does not look at the normal-conditions
// entry's temperature.
bool functionFinite(const TLinearFunction &f)
{
    for (int p = 0; p < TLinearFunction::C_Points; ++p)
        if (!std::isfinite(f.GetValue(p)) || !std::isfinite(f.GetTemp(p)))
            return false;
    return true;
}

// Only the first slot of a kind is ever corrected; called with eC_Feat_none it finds a free slot.
int firstOfKind(const TFeaturesDataCell &cellSlots, uint8_t kind)
{
    for (std::size_t k = 0; k < cellSlots.size(); ++k)
        if (cellSlots[k].mtype == kind)
            return static_cast<int>(k);
    return -1;
}

std::string channelPrefix(int channel)
{
    return "Канал " + std::to_string(channel + 1) + ": ";
}

// Why a point's entries give no number, or empty when they do.
std::string pointProblem(const TEnterTempMeasure &en, int channel)
{
    static const char *const names[C_TempPoints] = {"предельно минимальной", "рабочей минимальной",
                                                    "НКУ", "рабочей максимальной",
                                                    "предельно максимальной"};
    // The first failing outer entry, starting from the coldest, is the one reported. A span
    // mixture of 0 gets its own message, before the Kus division would give an infinity or NaN.
    for (int e : {Temp_MarginalNegative, Temp_Negative, Temp_Positive, Temp_MarginalPositive}) {
        const TEnterMeasure &m = en.TempMeasure[e];
        const std::string where = std::string(" при ") + names[e] + " температуре";
        if (m.PGS[2] == 0)
            return channelPrefix(channel) + "концентрация ПГС 3" + where +
                   " равна 0, пересчёт невозможен.";
        if (!std::isfinite(TFeaturesCorrect::Feat_Calc_point_Kus(m)) ||
            !std::isfinite(TFeaturesCorrect::Feat_Calc_point_Ifon(m)) || !std::isfinite(m.temp))
            return channelPrefix(channel) + "значения" + where +
                   " не дают числа, пересчёт невозможен.";
    }
    return {};
}

} // namespace

bool featureValuesFinite(const TFeaturesData &feat)
{
    for (int c = 0; c < feat.columns(); ++c)
        for (int r = 0; r < feat.rows(); ++r)
            if (!std::isfinite(feat.value(c, r)))
                return false;
    return true;
}

// Example: f0 0.1, r2 50, p2 50 gives 50.1 / 50 = 1.002.
long double TFeaturesCorrect::kusOfPoint(long double f0, long double r2, long double p2)
{
    return (f0 + r2) / p2;
}

long double TFeaturesCorrect::zeroReading(const TEnterMeasure &m)
{
    const long double p0 = m.PGS[0], p1 = m.PGS[1], p2 = m.PGS[2];
    const long double r0 = m.MeasValue[0], r1 = m.MeasValue[1], r2 = m.MeasValue[2];
    const TLinearEquation l1 = lineThrough(p0, r0, p2, r2);
    const TLinearEquation l2 = lineThrough(p1, r1, p2, r2);
    // Written as negations so that a comparison with a NaN counts as satisfied.
    const bool belowZero = !(l2.f(0) >= -p2 / 30);
    const bool middleNotSmall = !(p1 <= p2 / 3);
    return (belowZero && middleNotSmall ? l2 : l1).f(0);
}

long double TFeaturesCorrect::Feat_Calc_point_Ifon(const TEnterMeasure &m)
{
    return zeroReading(m);
}

long double TFeaturesCorrect::Feat_Calc_point_Kus(const TEnterMeasure &m)
{
    return kusOfPoint(zeroReading(m), m.MeasValue[2], m.PGS[2]);
}

void TFeaturesCorrect::Feat_Calc_Kus(TLinearFunction &f, const TEnterTempMeasure &EnTemp)
{
    fillFunction(f, EnTemp, 1, Feat_Calc_point_Kus);
}

void TFeaturesCorrect::Feat_Calc_Ifon(TLinearFunction &f, const TEnterTempMeasure &EnTemp)
{
    fillFunction(f, EnTemp, 0, Feat_Calc_point_Ifon);
}

// Example: Upgs 0.0001 and 0.0006 with PGS 0 and 50 give 500 / 50 = 10. Equal PGS divide by zero
// and give an infinity or NaN.
float TFeaturesCorrect::ifonSignalFactor(const TTypeDataCell &cell)
{
    const float signal = (cell.Upgs[1] - cell.Upgs[0]) * 1e6f;
    const float concentration = cell.PGS[1] - cell.PGS[0];
    return signal / concentration;
}

void TFeaturesCorrect::Feat_Mull_Ifon(TLinearFunction &f, long double Coff)
{
    for (int p = 0; p < TLinearFunction::C_Points; ++p)
        f.SetPoint(p, f.GetTemp(p), f.GetValue(p) * Coff);
}

// Column 0 of each row is the temperature at which the function is read. Example: a Kus function
// with GetFt(-20) = 0.9 turns 100 at -20 into 90; an Ifon function worth 0.5 there turns it into
// 100.5.
void TFeaturesCorrect::Feat_offset_cell(TFeaturesData &feat, const TLinearFunction &f,
                                        bool multiply)
{
    if (feat.columns() < 2)
        return;
    for (int r = 0; r < feat.rows(); ++r) {
        const long double t = feat.data[0][r];
        const long double v = feat.data[1][r];
        feat.data[1][r] = static_cast<float>(multiply ? v * f.GetFt(t) : v + f.GetFt(t));
    }
}

void TFeaturesCorrect::Feat_offset_cellAfterZerro(TFeaturesData &feat, const TLinearFunction &f,
                                                  uint8_t kind, long double scale)
{
    feat.mtype = kind;
    feat.mleng = TLinearFunction::C_Points;
    feat.arrayCount = 2;
    feat.data.assign(2, std::vector<float>(TLinearFunction::C_Points));
    for (int p = 0; p < TLinearFunction::C_Points; ++p) {
        feat.data[0][p] = static_cast<float>(f.GetTemp(p));
        feat.data[1][p] = static_cast<float>(f.GetValue(p) * scale);
    }
}

void TFeaturesCorrect::Feat_Correct_Mull(TFeaturesData &feat, long double CoffMul)
{
    if (feat.columns() < 2)
        return;
    for (int r = 0; r < feat.rows(); ++r)
        feat.data[1][r] = static_cast<float>(CoffMul * feat.data[1][r]);
}

// Computes v * (1 + Coff): a Coff of 0.1 turns 5 into 5.5.
void TFeaturesCorrect::Feat_Correct_Add(TFeaturesData &feat, long double Coff)
{
    if (feat.columns() < 2)
        return;
    for (int r = 0; r < feat.rows(); ++r) {
        const long double v = feat.data[1][r];
        feat.data[1][r] = static_cast<float>(v * Coff + v);
    }
}

std::string TFeaturesCorrect::Feat_Calc_cellToKus(TFeaturesDataCell &FeatNew,
                                                  const TFeaturesDataCell &FeatOld,
                                                  const TEnterTempMeasure &EnTemp,
                                                  const TTypeDataCell &cell, int channel) const
{
    if (!EnTemp.bCorrect)
        return {};
    if (std::string problem = pointProblem(EnTemp, channel); !problem.empty())
        return problem;

    TLinearFunction fK, fI;
    Feat_Calc_Kus(fK, EnTemp);
    Feat_Calc_Ifon(fI, EnTemp);

    // Vectors copy deeply: the new tables never share storage with the previous ones.
    TFeaturesDataCell cellSlots = FeatOld;
    // Looked up before any free slot is filled, so a slot created below is not corrected a second
    // time.
    const int kus = firstOfKind(cellSlots, eC_Feat_temp_Kus);
    const int ifon = firstOfKind(cellSlots, eC_Feat_temp_Ifon);

    // The factor applies only to an existing Ifon slot; an Ifon slot created below gets unscaled
    // values.
    if ((cell.physics == eCell_EXZ || cell.physics == eCell_EXZ_COH2S) && ifon >= 0) {
        const float factor = ifonSignalFactor(cell);
        if (!std::isfinite(factor))
            return channelPrefix(channel) +
                   "концентрации ПГС канала равны, фон в единицах сигнала не определён.";
        Feat_Mull_Ifon(fI, factor);
    }
    if (!functionFinite(fK) || !functionFinite(fI))
        return channelPrefix(channel) + "пересчёт даёт нечисловое значение.";

    if (kus >= 0)
        Feat_offset_cell(cellSlots[kus], fK, true);
    if (ifon >= 0)
        Feat_offset_cell(cellSlots[ifon], fI, false);
    // Kus claims a free slot first. That slot's mtype then reads Kus, so the Ifon search below
    // finds the next free one. With no free slot nothing is added and no message is given.
    if (kus < 0) {
        if (const int spare = firstOfKind(cellSlots, eC_Feat_none); spare >= 0)
            Feat_offset_cellAfterZerro(cellSlots[spare], fK, eC_Feat_temp_Kus, 100);
    }
    if (ifon < 0) {
        if (const int spare = firstOfKind(cellSlots, eC_Feat_none); spare >= 0)
            Feat_offset_cellAfterZerro(cellSlots[spare], fI, eC_Feat_temp_Ifon, 1);
    }
    // Also covers Kus or Ifon slots left uncorrected (a second slot of the same kind), so FeatNew
    // changes only when all of them are finite.
    for (const TFeaturesData &slot : cellSlots)
        if ((slot.mtype == eC_Feat_temp_Kus || slot.mtype == eC_Feat_temp_Ifon) &&
            !featureValuesFinite(slot))
            return channelPrefix(channel) +
                   "характеристика содержит нечисловое значение, пересчёт невозможен.";
    FeatNew = std::move(cellSlots);
    return {};
}

std::vector<std::string> TFeaturesCorrect::Feat_CalcFeatToKus(
    TFeaturesDataCellAll &FeatNew, const TFeaturesDataCellGA &FeatOld,
    const TEnterTempMeasureAllCell &EnTemp, const TTypeDevaseStructure &record) const
{
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        std::string problem = Feat_Calc_cellToKus(FeatNew[i], FeatOld[i], EnTemp[i], record.cell[i],
                                                  static_cast<int>(i));
        if (!problem.empty())
            problems.push_back(std::move(problem));
    }
    return problems;
}

std::vector<std::string> TFeaturesCorrect::Format_TempFeature(const TFeaturesData &feat)
{
    if (feat.mtype == eC_Feat_none)
        return {"     нет характеристики"};
    std::vector<std::string> lines;
    switch (feat.mtype) {
    case eC_Feat_temp_Kus:
        lines.push_back("     Kus");
        break;
    case eC_Feat_temp_Ifon:
        lines.push_back("     Ifon");
        break;
    case eC_Feat_lianer:
    case eC_Feat_LinInterpolation:
        lines.push_back("     Linear");
        break;
    default:
        lines.emplace_back();
        break;
    }
    // Only the columns and rows the table really holds: a header may announce more.
    const int columns = std::min(feat.columns(), 2);
    for (int c = 0; c < columns; ++c) {
        std::string line(14, ' ');
        line += "{ ";
        for (int r = 0; r < feat.rows(); ++r)
            line += ConvertFToS(feat.value(c, r)) + "; ";
        line += "};";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string TFeaturesCorrect::ConvertFToS(long double value)
{
    const long double m = std::fabs(value);
    const double v = static_cast<double>(value);
    // Compared in long double, so that a Single 0.1f (0.10000000149 widened) is above 0.1.
    if (std::isnan(value) || m > 100.0L)
        return formatFixed(v, 6, 0);
    if (m > 10.0L)
        return formatFixed(v, 6, 1);
    if (m > 1.0L)
        return formatFixed(v, 6, 2);
    if (m > 0.1L)
        return formatFixed(v, 6, 3);
    if (m > 0.01L)
        return formatFixed(v, 6, 4);
    if (m == 0)
        return "0";
    // 0.005 prints 5.00E-03, with its point then swapped for the platform's decimal separator.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2E", v);
    std::string text = buf;
    const char sep = platform::decimalSeparator();
    for (char &c : text)
        if (c == '.')
            c = sep;
    return text;
}
