#pragma once
// A converter can end with status 0 and still leave a broken file (a full
// disk shows up only as a failed trailer), so a finished output is read back
// before it counts: it must open and hold as much as the converter says it
// wrote. The converter's own word is the measure, not the source's header:
// a download cut short or a variable-rate song without its index states a
// duration that no converter could reach.

#include <QString>

#include <cstdint>

namespace kiv {

// How far the file's packets really reach, in microseconds from its start,
// or -1 when it cannot be read. Every packet is read: a header can claim the
// full duration (it is written early) while the file was cut short.
// frameMicroseconds, when given, gets the length of one video frame of the
// file (25 frames a second when it has no video or does not say).
std::int64_t ReadBackDuration(const QString& path, std::int64_t* frameMicroseconds = nullptr);

// True when path reads back with at least writtenMicroseconds (what the
// converter's progress said it wrote), less the larger of two frames and 1 %.
bool OutputLooksComplete(const QString& path, std::int64_t writtenMicroseconds);
// The same judgement on a length already read back (got < 0: unreadable).
bool ReachesWritten(std::int64_t got, std::int64_t frameMicroseconds,
                    std::int64_t writtenMicroseconds);

// How much less than the source's stated duration a whole output holds,
// in microseconds: 0 while it falls short by no more than the larger of two
// frames and 1 %. A source cut short converts well as far as it goes, and
// only this tells that the rest is missing.
std::int64_t ShortOfSource(std::int64_t got, std::int64_t frameMicroseconds,
                           std::int64_t sourceMicroseconds);

}  // namespace kiv
