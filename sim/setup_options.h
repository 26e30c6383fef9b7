#pragma once
// The command-line words of `selvor-sim` that set a detector up: a channel, a scripted live value,
// the result codes of corrections and of the board test, a start in the loader. Parsed here,
// outside the program, so that tests hold the words and what they do together. A malformed word
// throws std::invalid_argument with a message for the user.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/detector_model.h"

namespace sim {

// A decimal or 0x-hexadecimal number of 32 bits.
uint32_t parseNumber(const std::string &text);
// A real number (a leading minus allowed); 0x-hexadecimal integers too.
double parseReal(const std::string &text);
std::vector<std::string> splitText(const std::string &text, char sep);

// --channel N:key=value[:key=value...], N the channel number 1 to 5.
struct ChannelOption
{
    int detector = -1;  // 0-based; -1 every detector
    int channel = 0;    // 0 to 4
    std::string sensor; // a sensor row key fitted first (as=KEY), or empty
    std::vector<std::pair<std::string, double>> fields; // channel block fields, in order
};
ChannelOption parseChannelOption(const std::string &text);
void applyChannelOption(DetectorModel &d, const ChannelOption &option);

// --live NAME=BASE[:key=value...]
struct LiveOption
{
    int detector = -1;
    std::string field; // the live block's field
    LiveWave wave;
};
LiveOption parseLiveOption(const std::string &text);
// The live block field a name of --live stands for (c1..c5, adc1..adc8, current, battery, ...,
// or the field itself: v0..v27, errorCell); empty for none.
std::string liveField(const std::string &name);

// --correction-result [N=]CODE: the result code the detector answers a correction of channel N
// (1 to 5) with, or of every channel.
struct ResultOption
{
    int detector = -1;
    int channel = -1; // 0 to 4; -1 every channel
    uint8_t code = 0;
};
ResultOption parseCorrectionResult(const std::string &text);
// --board-test-result CODE[:detector=I]
ResultOption parseBoardTestResult(const std::string &text);
void applyCorrectionResult(DetectorModel &d, const ResultOption &option);

// --loader STATUS[:detector=I]: the detector starts in its loader, as one whose programming was
// cut short does, and answers the loader's status query with STATUS (not 0, which is what the
// firmware answers).
struct LoaderOption
{
    int detector = -1;
    uint32_t status = 1;
};
LoaderOption parseLoaderOption(const std::string &text);
void applyLoaderOption(DetectorModel &d, const LoaderOption &option);

} // namespace sim
