// libFuzzer target: any bytes as a language file, looked up in both streams.

#include <cstddef>
#include <cstdint>

#include "app/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString value;
    kiv::LookupInLanguageBytes(bytes, "Text", "Feedback", &value);
    kiv::LookupInLanguageBytes(bytes, "Message", "Title", &value);
    // The raw stream walker on its own, as if the bytes were one stream.
    kiv::FindInLanguageStream(bytes, "Title", &value);
    return 0;
}
