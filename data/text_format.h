#pragma once
// Texts of the detector's packed numbers, numbers from typed text, and time stamps for logs and
// file names. Numbers are shown with the decimal separator chosen at start
// (platform::decimalSeparator()).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

// The decimal separator the locale does not use; typed numbers accept it as well.
char DSeparator();

// The date separator of shown dates (platform::dateSeparator(): the locale's, taken at start).
char dateSeparator();
void setDateSeparator(char separator);

// Number parsing for edit fields. A text that does not parse shows the conversion error's text
// in a message box and gives nullopt: the caller keeps its previous value and stages nothing.
std::optional<int32_t> Convert_StringToNumberInt(std::string_view text);
std::optional<double> Convert_StringToNumberFloat(std::string_view text);
std::optional<float> Convert_StringToNumberSingle(std::string_view text);
// The same without a message, for callers that report errors their own way.
std::optional<int32_t> parseIntegerText(std::string_view text);
std::optional<double> parseFloatText(std::string_view text);
std::optional<float> parseSingleText(std::string_view text);
std::string integerConversionErrorText(std::string_view text);

// Packed values of the detector record.
std::string ConvertVPOtoString(int32_t version);   // "2.00.01.03", highest byte first
std::string ConvertDatatoString(int32_t date);     // DD.MM.YYYY, day in bits 24-31 (DataMake)
std::string ConvertDatatoStringCopy(int32_t date); // DD.MM.YYYY, day in bits 0-7 (DataCopy)
// The packed date (day << 24 | month << 16 | year) of exactly "DD.MM.YYYY", a real calendar
// date with a year 2000-2099; nullopt otherwise.
std::optional<int32_t> ConvertStringtoData_v2(std::string_view text);
std::string dateConversionErrorText(std::string_view text);
// The displayed serial number: SerialMake + (year of DataMake - 2000) * 10000, computed wide so
// that no input overflows; SerialMake itself while the year is below 2000 (no date set yet).
int64_t CalcSerialNumber(int32_t serialMake, int32_t dataMake);

// Fixed-point texts with at most `precision` significant digits and `decimals` decimals, in the
// way the original program's float formatting shows them: digits past the precision print as 0,
// and a value with more integer digits than the precision takes the exponent form.
std::string formatFixed(double value, int precision, int decimals);
// General form with `precision` significant digits (15 for the characteristic files): no
// trailing zeros, exponent form ("1E-6", "1.5E20") for very small or very large values.
std::string formatGeneral(double value, int precision);

std::string ConvertRangeSingleToString(float value);                  // 2, 1 or 0 decimals
std::string ConvertRangeSingleToStringLbs(float value, int decimals); // given decimals
std::string ConvertRangeSingleToStringADC(float value); // 8, 5, 4, 3, 1 or 0 by magnitude

// Time stamps of the PC's local time (platform::clock()); the overloads format a given time.
std::string all_GetTime();         // HH:MM:SS
std::string all_GetDate();         // dd/mm/yyyy with dateSeparator()
std::string all_GetTimeData();     // yyyy/mm/dd hh.mm.ss.zzz
std::string all_GetTimeDataFile(); // yyyymmddhhmmss
std::string all_GetTime(const QDateTime &t);
std::string all_GetDate(const QDateTime &t);
std::string all_GetTimeData(const QDateTime &t);
std::string all_GetTimeDataFile(const QDateTime &t);
