#pragma once
// The message that tells the user about a crash. The crashed process cannot
// safely draw a window, so it starts a fresh copy of the program with a
// private switch, and that copy shows the box.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

// argv[1] of the helper copy; argv[2] and argv[3] are the code and the
// address in hex.
inline constexpr char kCrashMessageSwitch[] = "--kiv-crash-message";
inline constexpr char kCrashMessageCaption[] = "except";

// Test hook: when this variable names a file, the helper appends the caption
// and the text to it (one line each) instead of showing a box, so tests can
// see the message without a person to click it away.
inline constexpr char kCrashMessageRecordEnv[] = "KIV_TEST_CRASH_MESSAGE_FILE";

struct CrashMessage {
    QString caption;
    QString text;
};

// "程序发生异常崩溃( code:%x address:%x )", both in lower-case hex without
// leading zeros.
QString CrashMessageText(std::uint64_t code, std::uint64_t address);

// The message when argv is a helper invocation, otherwise nothing.
std::optional<CrashMessage> CrashMessageRequest(int argc, char** argv);

// Writes the message to the test record file when the hook is set; true when
// it did (the caller then shows no box).
bool RecordCrashMessageForTest(const CrashMessage& message);

}  // namespace kiv
