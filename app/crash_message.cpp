/*
 * Formats the crash message and turns a helper copy's argv back into it: the crashed process
 * passes the code and address as hex in argv[2] and argv[3], and the helper either appends the
 * message to a test record file or shows it.
 */
#include "app/crash_message.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace kiv {

QString CrashMessageText(std::uint64_t code, std::uint64_t address) {
    return QStringLiteral("程序发生异常崩溃( code:%1 address:%2 )")
        .arg(QString::number(code, 16), QString::number(address, 16));
}

std::optional<CrashMessage> CrashMessageRequest(int argc, char** argv) {
    // Fewer than three values after the program name, or any other first argument, means a normal
    // start.
    if (argc < 4 || std::strcmp(argv[1], kCrashMessageSwitch) != 0) return std::nullopt;
    bool codeOk = false;
    bool addressOk = false;
    // With base 16, toULongLong accepts "7fff1234" and sets the flag false on anything unparsable;
    // that field then shows as 0.
    const std::uint64_t code = QByteArray(argv[2]).toULongLong(&codeOk, 16);
    const std::uint64_t address = QByteArray(argv[3]).toULongLong(&addressOk, 16);
    // A malformed request still tells the user that something crashed.
    return CrashMessage{QString::fromLatin1(kCrashMessageCaption),
                        CrashMessageText(codeOk ? code : 0, addressOk ? address : 0)};
}

bool RecordCrashMessageForTest(const CrashMessage& message) {
#if !defined(KIV_TEST_HOOKS)
    (void)message;
    return false;  // a shipped program always shows the box
#endif
    // An unset or empty variable returns false, so the caller shows the box.
    const QByteArray path = qgetenv(kCrashMessageRecordEnv);
    if (path.isEmpty()) return false;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(message.caption.toUtf8() + '\n' + message.text.toUtf8() + '\n');
    }
    // Once the variable names a file the box is skipped, whether or not the file could be opened.
    return true;
}

}  // namespace kiv
