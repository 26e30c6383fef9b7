#pragma once
// The program's image of one detector (TTypeDevaseStructure) with its sub-records, and the
// characteristic record TFeaturesData. Texts are UTF-8 in memory; the 2120-byte image stored at
// the head of every archive file is written and read field by field (encodeImage/decodeImage),
// never by copying the structure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Packed model code (TypeDev): family in bits 16-31, RK flag in bit 8, execution in bits 0-7.
constexpr int32_t C_Model_Devace_none = 0;
constexpr int32_t C_Model_Devace_SELVOR = 0x1000;
constexpr int32_t C_Model_Devace_TLM = 0x2000;
constexpr int32_t C_Model_Devace_SR72 = 0x3000;
constexpr int32_t C_Model_Devace_SELVOR_RK = 0x0100;

// The charge switch the board check sends with its test: a one-shot value, never a setting the
// detector keeps (0 and 3, charging off and blocked, are).
constexpr uint32_t C_Charge_BoardTest = 4;

constexpr int32_t makeTypeDev(int32_t mode, int32_t rk, int32_t isp)
{
    return mode * 65536 + rk * 256 + isp;
}
// A detector has a model family when bits 28 and 29 are not both 0; only then has it channel 5.
constexpr bool hasModelFamily(int32_t typeDev)
{
    return ((static_cast<uint32_t>(typeDev) >> 28) & 3u) != 0;
}
constexpr int32_t modelFamily(int32_t typeDev)
{
    return static_cast<int32_t>(static_cast<uint32_t>(typeDev) >> 16);
}
constexpr int32_t modelExecution(int32_t typeDev)
{
    return typeDev & 0xFF;
}
constexpr bool modelIsRK(int32_t typeDev)
{
    return (typeDev & 0x100) != 0;
}

constexpr std::size_t C_ShortString_Max = 127;
constexpr std::size_t C_Channel_Count = 5;
constexpr std::size_t C_Feature_Slots = 4;
constexpr std::size_t C_Conc_Count = 41;

// One characteristic: of a channel slot or of one characteristic file.
struct TFeaturesData
{
    uint8_t mtype = 0; // TTypeFeatures
    std::string mNote;
    int32_t mleng = 0; // number of points (rows) as stored or announced
    std::string mGas;
    std::string mRange;
    std::string nUnit;
    std::string nameFile;
    int32_t arrayCount = 0; // number of columns as stored or announced
    // data[column][row]; column 0 the arguments, column 1 the values.
    std::vector<std::vector<float>> data;

    // The rows and columns really present. A record loaded from an archive image keeps mleng
    // and arrayCount as stored but has no values; every consumer loops over these instead.
    int columns() const;
    int rows() const;                       // the rows present in every one of columns()
    float value(int column, int row) const; // 0 outside the values present
};

using TArrayTFeaturesData = std::vector<TFeaturesData>;

// The entry of a loaded characteristic list at a stored index, or null when the index is none
// or out of the list's range.
const TFeaturesData *featureAt(const TArrayTFeaturesData &list, int32_t index);
// The largest characteristic index an image may carry; a larger or negative one (other than -1)
// can only be damage and is read as none.
constexpr int32_t C_FeatureIndex_Max = 65535;

struct TTypeSystemParametr
{
    uint32_t TimeOledOff = 0;
    uint32_t SoundOnOff = 0;
    uint32_t VibroOnOff = 0;
    uint32_t SoundHz = 0;
    uint32_t ChargeOnOff = 0; // a setting, but C_Charge_BoardTest is the board check's test
    uint32_t Contrast = 0;
    uint32_t AKBType = 0; // battery kind (TTypeAKB) in the low byte
    uint32_t SourceTemp = 0;
    uint32_t KeySound = 0;
    float Calibr_temp_coff = 0;
    float Calibr_temp_value = 0;
    float Calibr_press_coff = 0;
    float Calibr_press_value = 0;
    int32_t HistoryAddr = 0;
    int32_t HistoryAddr_ext = 0;
    int32_t NumberPSB = 0;
    int32_t FaindRadio = 0;
    int32_t FaindPress = 0;
    int32_t FaindAxis = 0;
    int32_t SignalErorGA = 0;
    int32_t passw[2] = {0, 0};
    int32_t StepStop = 0;
    int32_t TimeOffBreak = 0; // minutes
    int32_t DataCopy = 0;     // year<<16 | month<<8 | day
    int32_t SountTest = 0;
    int32_t VibroTest = 0;
    int32_t statusProgramm = 0;
    uint16_t TimeYear = 0;
    uint16_t TimeMonth = 0;
    uint16_t TimeDay = 0;
    uint16_t TimeHour = 0;
    uint16_t TimeMin = 0;
    uint16_t TimeSec = 0;
    int32_t TimeOnOff = 0;
    int32_t TimeOffAKB = 0;
    int32_t ComboBox_interval = 0;
    int32_t HistoryCount_Ev = 0;
    int32_t HistoryCount_Me = 0;
    int32_t HistoryCount_Ext = 0;
    int32_t Radio_onOf = 0;
    int32_t Radio_OnEpid = 0;
    int64_t Radio_Epid = 0;
    int32_t Radio_power = 0;
    int32_t RadioType = 0;
    bool ExternFlash = false;
    int32_t TimeStepStop = 0; // seconds
    int32_t CorretPeriod = 0;
    int32_t errorCell = 0;
};

struct TTypeMeasurParametr
{
    float Conc[C_Conc_Count] = {};
};

// The result code of a correction or board test that has no answer (yet): staged when the
// command is queued, so one never sent cannot read as the success code 0.
constexpr uint8_t C_Result_NotAnswered = 255;

struct TTypeCorrectParametr
{
    float SetDataPgs = 0;
    uint8_t resultError = 0; // the detector's code; C_Result_NotAnswered until it answers
    int32_t ch = 0;
};

struct TTypeDataCell
{
    uint8_t physics = 0;     // TTypeCell
    uint8_t Unitp = 0;       // TypeUnit
    uint8_t Unitp_scrin = 0; // TypeUnit
    uint8_t gas = 0;         // TypeGasCell
    uint8_t gas_scrin = 0;   // TypeGasCell
    float startRange = 0;
    float EndRange = 0;
    float startMeasure = 0;
    float EndMeasure = 0;
    float PGS[2] = {0, 0};
    float Upgs[2] = {0, 0};
    float Porog[4] = {0, 0, 0, 0};
    float temp[2] = {0, 0};
    float press[2] = {0, 0};
    uint8_t Feature[C_Feature_Slots] = {}; // TTypeFeatures per slot
    TFeaturesData FeatureRead[C_Feature_Slots];
    // The characteristic chosen for each slot; the record shares ownership, so it never dangles
    // when the window that chose it frees its list. Null when none is chosen.
    std::shared_ptr<const TFeaturesData> FeatyreVect[C_Feature_Slots];
    int32_t FeatureIndex[C_Feature_Slots] = {-1, -1, -1, -1}; // -1: none
    float kys_csh = 0;
    float kys_PGA = 0;
    int32_t kys_PGA_enable = 0;
    int32_t porog_enable = 0;
    int32_t porog_blok_enable = 0;
    int32_t data_correct = 0; // day<<24 | month<<16 | year
    int32_t sensor_type = 0;
    int32_t autoCalibrovka = 0;
    float U_offset = 0;
    float extra_param = 0;
};

// Which blocks of the record hold what the detector sent (not part of the image). A window that
// writes a block refuses to when it was never read.
struct TRecordReadState
{
    bool identity = false;
    bool system = false;
    bool cell[C_Channel_Count] = {};
    bool live = false;
    bool supplementary = false; // TimeStepStop and CorretPeriod
    // Accepted replies since the record was made, so a window that keeps the count from before
    // its batch tells a fresh reply from an old value. They wrap around; compare for inequality.
    uint32_t liveReplies = 0;       // live values
    uint32_t correctionReplies = 0; // gas-mixture corrections answered (any result code)
    uint32_t boardTestReplies = 0;  // board tests answered (any result code)
};

struct TTypeDevaseStructure
{
    int32_t VersionPO = 0;
    int32_t TypeDev = 0;
    int32_t DataMake = 0; // day<<24 | month<<16 | year
    int32_t SerialMake = 0;
    int32_t UID[4] = {0, 0, 0, 0}; // element 3 is never filled
    std::string UID_str;
    TTypeSystemParametr SystemParametr;
    TTypeMeasurParametr MeasurParametr;
    TTypeCorrectParametr CorrectParametr;
    TTypeDataCell cell[C_Channel_Count];
    std::string nameGA;
    int32_t isp = 0;

    TRecordReadState readState;
};

// Byte image of the record.
constexpr std::size_t C_Length_TTypeDevaseStructure = 2120;
constexpr std::size_t C_Length_TTypeSystemParametr = 192;
constexpr std::size_t C_Length_TTypeDataCell = 292;
constexpr std::size_t C_Length_TFeaturesData = 36;
constexpr std::size_t C_Offset_SystemParametr = 160;
constexpr std::size_t C_Offset_Conc = 352;
constexpr std::size_t C_Offset_Cell = 528;
constexpr std::size_t C_Offset_nameGA = 1988;
constexpr std::size_t C_Offset_isp = 2116;

using TDeviceImage = std::array<uint8_t, C_Length_TTypeDevaseStructure>;

// Writes the record's image: short strings in Windows-1251 cut at 127 bytes, the words that held
// pointers in the original layout as zeros.
TDeviceImage encodeImage(const TTypeDevaseStructure &record);
// Reads an image: length bytes clamped to 127, characteristic texts and values empty, slot
// references null, out-of-range FeatureIndex values reset to -1.
TTypeDevaseStructure decodeImage(std::span<const uint8_t, C_Length_TTypeDevaseStructure> image);

// The identifier text: %04X of the low 16 bits of SerialMake, then %08X of UID[0..2].
std::string makeUidString(const TTypeDevaseStructure &record);
