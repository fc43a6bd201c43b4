#include "progress_reader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kiv {
namespace {

constexpr char kTimeKey[] = "out_time_ms=";
constexpr char kEndLine[] = "progress=end";
constexpr char kSpeedKey[] = "speed=";
constexpr std::size_t kSpeedKeyLength = sizeof(kSpeedKey) - 1;
constexpr std::size_t kTimeKeyLength = sizeof(kTimeKey) - 1;
constexpr std::size_t kEndLineLength = sizeof(kEndLine) - 1;

}  // namespace

std::int64_t ParseProgressNumber(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 + digit;
    }
    if (saturated) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    return negative ? -value : value;
}

void ProgressReader::Reset() {
    offset_ = 0;
    partial_.clear();
    position_ = 0;
    positionMicros_ = 0;
    speedThousandths_ = 0;
    ended_ = false;
}

void ProgressReader::TakeLine(const char* line, std::size_t length) {
    if (length >= kTimeKeyLength && std::memcmp(line, kTimeKey, kTimeKeyLength) == 0) {
        const std::int64_t micros =
            ParseProgressNumber(line + kTimeKeyLength, length - kTimeKeyLength);
        position_ = std::max(position_, micros / 10000);
        positionMicros_ = std::max(positionMicros_, micros);
    } else if (length >= kSpeedKeyLength && std::memcmp(line, kSpeedKey, kSpeedKeyLength) == 0) {
        speedThousandths_ = ParseSpeedThousandths(line + kSpeedKeyLength, length - kSpeedKeyLength);
    } else if (length >= kEndLineLength && std::memcmp(line, kEndLine, kEndLineLength) == 0) {
        ended_ = true;
    }
}

std::int64_t ParseSpeedThousandths(const char* text, std::size_t length) {
    // "2.41x", " 0.987x" or "N/A": whole part, then up to three decimals.
    std::size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    std::int64_t value = 0;
    bool digits = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < 1000000000) value = value * 10 + (text[i] - '0');
        digits = true;
    }
    value *= 1000;
    if (i < length && text[i] == '.') {
        std::int64_t scale = 100;
        for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
            value += (text[i] - '0') * scale;
            digits = true;
        }
    }
    return digits ? value : 0;
}

std::int32_t ProgressReader::ReadProgressFile(std::int32_t totalCentiseconds, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size < offset_) Reset();  // truncated: a new run
    lastRead_ = 0;
    if (!ended_) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset_);
            if (got <= 0) break;
            offset_ += got;
            lastRead_ += got;
            std::size_t start = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
                if (buffer[i] != '\n') continue;
                if (!partial_.empty()) {
                    partial_.append(buffer + start, i - start);
                    TakeLine(partial_.data(), partial_.size());
                    partial_.clear();
                } else {
                    TakeLine(buffer + start, i - start);
                }
                start = i + 1;
            }
            partial_.append(buffer + start, static_cast<std::size_t>(got) - start);
            if (ended_) break;
        }
    }
    ::close(fd);
    if (ended_) return 100;
    if (totalCentiseconds <= 0) return 0;
    const std::int64_t percent = position_ * 100 / totalCentiseconds;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(percent, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace kiv
