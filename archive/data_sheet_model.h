#pragma once
// What the data sheet shows, worked out from the detector record without a widget: the
// service-menu password text, the channel columns, the threshold marks, the table texts and the
// once-per-synchronisation clock check.

#include <cstdint>
#include <string>
#include <vector>

#include "data/detector_record.h"

// The service-menu password a detector uses while it holds none of its own (two decimal digits).
std::string defaultServiceMenuPassword();
void setDefaultServiceMenuPassword(const std::string &digits);

// The detector's service-menu password as UTF-8: the bytes of passw[0] then passw[1], each word
// low byte first, up to the first 0 or 255 and at most 8 of them, read as Windows-1251
// characters; the default when the first byte is 0 or 255.
std::string GetServicePassw(const TTypeSystemParametr &system);

// What a data sheet shows in place of a part of the record the detector never sent.
inline constexpr const char *C_DataSheet_NotRead = "не прочитано";
// The header of a channel column: the display gas; a channel that holds no gas (one that was
// never read) is named by its number (0..4 shown as 1..5).
std::string dataSheetChannelHeader(const TTypeDataCell &cell, int channel);

// The channels that get a column, in channel order: a channel that was read when its device gas
// is neither 0 nor 255, and every channel of the model (1 to 4, and 5 with a model family) that
// was not read, so that a partly read detector does not pass for one with fewer channels.
struct TDataSheetChannels
{
    uint8_t indexCell[C_Channel_Count] = {255, 255, 255, 255, 255};
    int CountChannal = 0;
};
TDataSheetChannels FaindCountChannal(const TTypeDevaseStructure &record);

// Threshold i (0 or 1) is enabled when byte i of porog_enable (low byte first) is not 0.
bool GetStatusPorog(const TTypeDataCell &cell, int i);

// The data sheet's channel table as texts: tableRows rows of 1 + CountChannal columns; column 0
// holds the row labels, row 0 the column headers. A channel that was not read says so in row 1,
// under its header, where a column has room for it, and shows no values: neither the record's
// defaults nor an earlier reading are what the detector holds. A record without a known model
// (TypeDev -1) gets the labels of the first seven rows only and no value column.
constexpr int C_DataSheet_Rows = 10;
std::vector<std::vector<std::string>> FillGradDataSensor(const TTypeDevaseStructure &record,
                                                         const TDataSheetChannels &channels);

// Widths of the channel table: column 0 is fixed, every channel column shares the rest.
constexpr int C_DataSheet_LabelColumn = 230;
int dataSheetColumnWidth(int clientWidth, int countChannal);
int dataSheetRowHeight(int clientHeight, int panelHeight);

// A local date and time of the PC, seconds left out.
struct TClockValue
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

enum class TClockCheck
{
    NotDue,     // the clock was checked after this synchronisation already
    NotChecked, // no valid clock was read, so nothing can be said about it
    InStep,     // at most one minute apart
    OutOfStep,  // more than one minute apart
};

struct TClockCheckResult
{
    TClockCheck state = TClockCheck::NotDue;
    int64_t minutes = 0; // detector clock to the PC's, when it was computed
};

// The clock check, due while the system block's TimeOnOff is 0: compares the detector's clock as
// synchronisation read it (only when `clockRead` and the value is a real date) with the PC's, then
// sets TimeOnOff to 1 so that the next opening does not check again.
TClockCheckResult CompareData(TTypeSystemParametr &system, bool clockRead, const TClockValue &pc);

// The message shown for a clock found out of step.
std::string clockMessageText(const std::string &nameGA);
