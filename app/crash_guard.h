#pragma once
// Guarded work (the update worker) catches what goes wrong inside it and
// leaves one diagnostic line instead of letting the process end.

#include <cstdint>
#include <string>

namespace kiv {

// A processor fault carried as an exception: its code and the address of the
// instruction that faulted. Linux has no safe way to turn a fault into a
// throw, so nothing raises it from a signal; guarded work still catches it so
// that code which reports a fault this way gets the fuller line.
struct CSEHException {
    std::uint32_t code = 0;
    std::uintptr_t address = 0;
};

inline constexpr int kGuardTypeFault = 1;  // a CSEHException was caught
inline constexpr int kGuardTypeOther = 5;  // anything else was caught

// "Type=1 File=update.cpp Line=332 ExceptCode=c0000005 Address=4012ab".
// file may carry folders; only its name is kept.
std::string GuardedFaultLine(const char* file, int line, const CSEHException& fault);
// "Type=5 File=update.cpp Line=333".
std::string GuardedOtherLine(const char* file, int line);

// Writes a diagnostic line to the debug output (Qt's logger, stderr).
void PrintGuardedLine(const std::string& line);

// Runs body; a CSEHException becomes a type 1 line with faultLine, anything
// else a type 5 line with otherLine. True when body ran to its end.
template <class Body>
bool RunGuarded(const char* file, int faultLine, int otherLine, Body&& body) {
    try {
        body();
        return true;
    } catch (const CSEHException& fault) {
        PrintGuardedLine(GuardedFaultLine(file, faultLine, fault));
    } catch (...) {
        PrintGuardedLine(GuardedOtherLine(file, otherLine));
    }
    return false;
}

// The same where every exception counts alike (type 5 with line).
template <class Body>
bool RunGuarded(const char* file, int line, Body&& body) {
    try {
        body();
        return true;
    } catch (...) {
        PrintGuardedLine(GuardedOtherLine(file, line));
    }
    return false;
}

}  // namespace kiv
