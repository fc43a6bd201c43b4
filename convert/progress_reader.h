#pragma once
// Follows the converter's progress file. The converter appends a block of
// "key=value" lines per report; only out_time_ms (the output position in
// microseconds), speed and progress=end matter. The reader remembers how far it
// has read, so a poll costs what was written since the last one, not the
// whole file; a file that shrank (the converter truncates it when it opens
// it) is read again from the start.

#include <QString>

#include <cstdint>
#include <string>

namespace kiv {

class ProgressReader {
public:
    // Percentage of totalCentiseconds reached (may exceed 100), or 100 once
    // "progress=end" was seen. 0 when the file cannot be opened.
    std::int32_t ReadProgressFile(std::int32_t totalCentiseconds, const QString& path);

    // Largest position seen, in hundredths of a second.
    std::int64_t positionCentiseconds() const { return position_; }
    // The same in microseconds: how much the converter says it has written.
    std::int64_t positionMicroseconds() const { return positionMicros_; }
    bool endSeen() const { return ended_; }
    // The converter's last stated speed (output time per wall-clock time) in
    // thousandths: 2410 for "2.41x"; 0 while unknown.
    std::int64_t speedThousandths() const { return speedThousandths_; }
    // Bytes the last call read from the file: what was written since the call before.
    std::int64_t lastReadBytes() const { return lastRead_; }
    void Reset();

private:
    void TakeLine(const char* line, std::size_t length);

    std::int64_t offset_ = 0;    // bytes of the file consumed so far
    std::string partial_;        // an unfinished last line
    std::int64_t position_ = 0;  // centiseconds
    std::int64_t positionMicros_ = 0;
    std::int64_t speedThousandths_ = 0;
    bool ended_ = false;
    std::int64_t lastRead_ = 0;
};

// The converter's number the way atoi reads it, in 64 bits: leading blanks
// skipped, an optional sign, digits up to the first other character,
// saturating at the limits.
std::int64_t ParseProgressNumber(const char* text, std::size_t length);

// The converter's speed ("2.41x") in thousandths; 0 for "N/A" or no number.
std::int64_t ParseSpeedThousandths(const char* text, std::size_t length);

}  // namespace kiv
