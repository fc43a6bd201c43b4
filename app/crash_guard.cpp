/*
 * Builds the two one-line diagnostic texts that guarded work leaves when it catches something, and
 * writes them to the debug output.
 */
#include "app/crash_guard.h"

#include <QtGlobal>

#include <cstdio>

namespace kiv {
namespace {

// Keeps what follows the last '/' or '\\', so "src\\app/update.cpp" gives "update.cpp"; a null
// file gives empty text.
const char* BaseName(const char* file) {
    if (!file) return "";
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

}  // namespace

std::string GuardedFaultLine(const char* file, int line, const CSEHException& fault) {
    // snprintf cuts any longer line to 511 characters and still ends it with a terminator.
    char text[512];
    std::snprintf(text, sizeof text, "Type=%d File=%s Line=%d ExceptCode=%x Address=%llx",
                  kGuardTypeFault, BaseName(file), line, static_cast<unsigned>(fault.code),
                  static_cast<unsigned long long>(fault.address));
    return text;
}

std::string GuardedOtherLine(const char* file, int line) {
    char text[512];
    std::snprintf(text, sizeof text, "Type=%d File=%s Line=%d", kGuardTypeOther, BaseName(file),
                  line);
    return text;
}

void PrintGuardedLine(const std::string& line) { qDebug("%s", line.c_str()); }

}  // namespace kiv
