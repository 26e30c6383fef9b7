#pragma once
// What a chart holds: channels with one value per sample and one time stamp per sample, shared by
// every channel. The chart data holder owns these arrays and the chart control reads them in
// place, so they live in a header of their own that both include.

#include <cstdint>
#include <vector>

#include <QString>

// One time stamp of a chart sample, as the detectors and the PC clock give it. Two stamps are
// equal when all six fields are; no calendar check is made.
struct TDatagraphTime
{
    uint32_t year = 0;
    uint8_t month = 0;
    uint8_t Date = 0; // day of the month
    uint8_t Hour = 0;
    uint8_t min = 0;
    uint8_t sec = 0;

    friend bool operator==(const TDatagraphTime &, const TDatagraphTime &) = default;
};

// Field by field, year first: the order the zoom searches compare stamps in.
int compareStamps(const TDatagraphTime &a, const TDatagraphTime &b);

// One chart channel. Values are extended precision, as the files and axes keep them.
struct TDatagraphValue
{
    uint32_t Color = 0; // 0x00BBGGRR
    QString name;
    QString units;
    long double Max = 1000;
    long double Min = 0;
    bool visible = true;
    std::vector<long double> Value; // one per sample slot, size CountRecordMax
};

struct TgraphParam
{
    int32_t CountRecordMax = 0; // capacity of every array: 0 or a multiple of 1000
    int32_t CountRecordUse = 0; // samples held
    int32_t CountRecordChannal = 0;
    std::vector<TDatagraphValue> Data;
    std::vector<TDatagraphTime> Time; // size CountRecordMax
};
