#pragma once
// The sensor catalogue: for each sensor physics and gas, the defaults a channel receives when
// that sensor is chosen, and the lists of gases offered for a physics in the windows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/codes.h"

struct TFeaturesData;

struct TTypeDecriptionCell
{
    uint8_t physics; // TTypeCell
    uint8_t gas;     // TypeGasCell
    uint8_t Unitp;   // TypeUnit
    float startRange;
    float EndRange;
    float startMeasure;
    float EndMeasure;
    float PGS[2];  // first and third reference mixture
    float Upgs[2]; // sensor signal at those mixtures
    float Porog[4];
    uint8_t Feature[4]; // TTypeFeatures of the four slots
    float U_offset;
    int32_t Kys; // amplifier gain
};

inline constexpr std::size_t C_Count_DecriptionCell = 23;
inline constexpr std::size_t C_Count_DecriptionCell_R4 = 12;
inline constexpr std::size_t C_Count_DecriptionFID = 25;

// Row i has general gas i.
extern const std::array<TTypeDecriptionCell, C_Count_DecriptionCell> DecriptionCell;
// Serial infrared modules (physics 5 and 6) and the double electrochemical sensor.
extern const std::array<TTypeDecriptionCell, C_Count_DecriptionCell_R4> DecriptionCell_R4;
// Row i has photo-ionisation gas 128 + i.
extern const std::array<TTypeDecriptionCell, C_Count_DecriptionFID> DecriptionFID;

// The photo-ionisation row of a gas code 128-152; nullptr for any other code.
const TTypeDecriptionCell *decriptionFidRow(int gas);

// The first catalogue row with this physics and gas (general rows, then photo-ionisation rows,
// then the module rows); nullptr when none matches.
const TTypeDecriptionCell *getIndexCellListing(int physics, int gas);

// The gases offered for a physics, in the order of every sensor list. A window shows
// "не выбран" at position 0 itself, so the "not chosen" and end rows are never offered: picking
// them would set up a working channel for a code that names no gas.
struct TOfferedGas
{
    std::string_view name;
    uint8_t gas;
    const TTypeDecriptionCell *row;
};
std::size_t offeredGasCount(int physics);
std::optional<TOfferedGas> offeredGas(int physics, std::size_t k);

// The name of the k-th offered gas (k from 0), or "end" when there are fewer.
std::string getDecrFromCellName(int physics, int k);
// The 1-based position of a gas among those offered; 0 when gas is 0 or not offered.
int getIndexFromCellName(int physics, int gas);
// The gas offered for a physics under that exact name ("CxHy" also names module gas 193);
// 0 when no offered name matches, "не выбран" included.
uint8_t getTypeGasFromCellName(int physics, std::string_view name);
// As above, but tells a name that matches nothing from "not chosen".
std::optional<uint8_t> findOfferedGasByName(int physics, std::string_view name);

// True when two characteristics have the same kind, rows and columns, and every value of b lies
// within a thousandth of the magnitude of the value of a (bounds included).
bool CompareFeature(const TFeaturesData &a, const TFeaturesData &b);
