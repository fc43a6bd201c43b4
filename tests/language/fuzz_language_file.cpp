// libFuzzer target: any bytes as a language file, looked up in both streams.

#include "base/language_file.h"

#include <cstddef>
#include <cstdint>

// libgsf keeps a few directory entries when it gives up on a damaged compound
// file (inside gsf_infile_msole_new, which returns no object we could free).
// That is the library's, not ours; every other leak still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgsf-1.so\n"; }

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
