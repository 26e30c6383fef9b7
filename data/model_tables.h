#pragma once
// Model variants of the two detector families and variants of the second family's main board:
// names, battery kind, channel defaults, and the limits the board check applies to the board's
// analogue inputs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/detector_record.h" // C_Model_Devace_* family codes
#include "data/sensor_catalogue.h"

inline constexpr int32_t C_Model_Devace_start = -1; // family code of the row "не установлено"

struct TTypeSCHkys
{
    float kys_csh;
    float kys_PGA;
    int32_t kys_PGA_enable;
};

struct TTypeDev
{
    int32_t mode; // family code: the high half of TypeDev
    int32_t isp;  // execution number: the low byte of TypeDev
    int32_t iRK;  // bit 8 of TypeDev
    std::string name;
    uint8_t AKB; // TTypeAKB the variant is built with
    std::array<const TTypeDecriptionCell *, 5> Dcell;
    std::array<TTypeSCHkys, 5> Kus;
};

inline constexpr std::size_t C_Count_TypeDevModels = 18;
inline constexpr std::size_t C_Count_TypeDev_R72 = 45;
// Last row indexes, as the variant lists count them.
inline constexpr int C_Length_TTypeDevMode = 17;
inline constexpr int C_Length_TTypeDevModeR72 = 44;

// First family ("СЕЛВОР-17Т5"); rows 0 and 1 are the placeholders "не выбрано" and
// "не установлено". Named TypeDevModels since TypeDev is the record's model code.
const std::array<TTypeDev, C_Count_TypeDevModels> &TypeDevModels();
// Second family ("СЕЛВОР-17Т5.4"), executions 20 to 34 in threes: plain, У, УР.
const std::array<TTypeDev, C_Count_TypeDev_R72> &TypeDev_R72();

// The model row of a packed model code and a battery kind (the low byte of AKBType):
// first family first (its row 0 does not count as a hit), then the second, else row 0.
const TTypeDev &getIndexDevListing(int32_t code, uint32_t akb);

// Board check.
enum TStatusCellTypeCompare : uint8_t
{
    SCTC_none = 0,
    SCTC_An1 = 1, // one analogue input tested
    SCTC_An2 = 2, // two analogue inputs tested
    SCTC_IKD = 3, // the link of the channel's infrared module tested; CH1 is the channel
};

struct TStatusCellAnCompare
{
    int32_t CH1; // analogue input 1-8 (live value Conc[3 + n], volts)
    float CH1Max;
    float CH1Min;
    int32_t CH2;
    float CH2Max;
    float CH2Min;
};

struct TParametrCell
{
    TStatusCellTypeCompare CHEnable;
    TStatusCellAnCompare CHComp;
};

struct TTypePSB
{
    int32_t mode; // board execution number
    std::string name;
    std::array<const TTypeDecriptionCell *, 5> Dcell;
    std::array<TTypeSCHkys, 5> Kus;
    std::array<TParametrCell, 4> Comp;
    // False for the variants whose channel defaults and limits we have no product data for:
    // they carry empty channels and no checks, and a board check cannot judge them.
    bool hasData;
};

inline constexpr std::size_t C_Count_TypePSB = 69;
inline constexpr int C_Start_TTypePSBR72 = 0;
inline constexpr int C_Length_TTypePSBR72 = 68; // last row index

const std::array<TTypePSB, C_Count_TypePSB> &TypePSB();
// The board row with that execution number; nullptr when there is none.
const TTypePSB *findBoardByMode(int32_t mode);

// An input passes when its value lies strictly between Min and Max; a range whose Min is above
// its Max accepts nothing.
bool boardInputPasses(float value, float min, float max);
// Whether every input a board channel check tests has a range that some value can pass. A check
// whose limits accept nothing (Min at or above Max, as delivered for a few variants) cannot judge
// a board: the board check says so instead of failing the board.
bool boardCheckLimitsUsable(const TParametrCell &check);
