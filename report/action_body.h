#pragma once
// The body of a statistics action: the styled JSON text of the report,
// enciphered with AES-128 in ECB mode (PKCS#7 padding) and written as
// standard Base64. The service reads exactly these bytes.

#include <QByteArray>

#include <cstdint>
#include <string>

namespace kiv {

struct StatisticsFields;

// Key length of the statistics cipher (AES-128).
inline constexpr int kStatisticsKeyBytes = 16;

// The report's JSON object in the styled writer's form: members in
// ascending key order, one per line, three blanks of indentation, a final
// line break.
std::string ActionJson(const StatisticsFields& fields, int typeId, std::int64_t adId);

// AES-128-ECB with PKCS#7 padding (a whole extra block when the text is a
// multiple of 16 bytes), then Base64 with "+", "/" and "=". Empty when the
// key is not 16 bytes or the cipher fails.
QByteArray EncipherActionText(const std::string& text, const QByteArray& key);

}  // namespace kiv
