// Crashes a child copy of the program on purpose and reads what it left:
// the crash report in "Error.tmp" and the message its helper showed.

#include "app/crash_message.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_hooks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace {

// crashed is true only for QProcess::CrashExit, and signal then holds the exit code that Qt gives
// for a crash. message holds the non-empty lines of the helper's record file, with the caption
// first; it stays empty if two lines never appeared.
struct CrashRun {
    bool crashed = false;
    int signal = 0;
    qint64 pid = 0;
    qint64 millis = 0;
    QByteArray report;  // empty when no Error.tmp
    bool reportExists = false;
    QStringList message;  // caption, text
};

// The child writes Error.tmp into this folder under the temporary data home; tests create it
// first, except where they make it unwritable on purpose.
QString DataFolder(const kivtest::TempHome& home) {
    return QDir(home.dataHome()).filePath("kiv_video_converter");
}

// Runs the child with KIV_TEST_CRASH=mode and waits for it and its helper.
CrashRun RunCrash(const kivtest::TempHome& home, const QString& mode) {
    // A record left by an earlier run in the same home would otherwise be read as this run's
    // message.
    const QString messageFile = QDir(home.path()).filePath("message.txt");
    QFile::remove(messageFile);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIV_TEST_CRASH", mode);
    // The child's helper sees this variable and records its caption and text to the file instead
    // of showing them, which is how RecordCrashMessageForTest lets crash_child return 0.
    env.insert(kiv::kCrashMessageRecordEnv, messageFile);
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setWorkingDirectory(home.path());
    // No core files from a child whose handler failed: the report is what
    // these tests read.
    child.setChildProcessModifier([] {
        // This runs in the child after the fork and before the exec, so only the crashing program
        // loses its core files.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });

    CrashRun run;
    QElapsedTimer clock;
    clock.start();
    child.start(KIV_CRASH_PROGRAM, {});
    EXPECT_TRUE(child.waitForStarted(5000));
    run.pid = child.processId();
    // The 15 second bound turns a handler that never ends into a test failure instead of a stalled
    // test run.
    EXPECT_TRUE(child.waitForFinished(15000)) << "the crashed child did not end";
    run.millis = clock.elapsed();
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    // For a crash exit this is the number of the signal that ended the child, so a null write
    // gives 11 (SIGSEGV).
    run.signal = child.exitCode();

    // The helper is detached from the crashed child; give it a moment.
    QFile message(messageFile);
    // This polls up to 100 times at 50 ms, about 5 seconds. A file that is still partly written,
    // with fewer than two lines, is read again on the next round.
    for (int i = 0; i < 100; ++i) {
        if (message.open(QIODevice::ReadOnly)) {
            const QStringList lines =
                QString::fromUtf8(message.readAll()).split('\n', Qt::SkipEmptyParts);
            message.close();
            if (lines.size() >= 2) {
                run.message = lines;
                break;
            }
        }
        QThread::msleep(50);
    }

    // reportExists is kept apart from report so that the unwritable-folder test can tell a missing
    // file from one that could not be read.
    QFile report(QDir(DataFolder(home)).filePath("Error.tmp"));
    run.reportExists = report.exists();
    if (report.open(QIODevice::ReadOnly)) run.report = report.readAll();
    return run;
}

// Field returns what follows "name: " on the first line that starts with it, or an empty string
// when no line does. For example, "pid: 4242" gives "4242". The name is escaped so that
// "fault-address" matches literally.
QString Field(const QByteArray& report, const QString& name) {
    const QRegularExpression re("^" + QRegularExpression::escape(name) + ": (.*)$",
                                QRegularExpression::MultilineOption);
    return re.match(QString::fromUtf8(report)).captured(1);
}

// The message names the signal and the instruction that the report holds.
void ExpectMessageMatches(const CrashRun& run, int sig) {
    ASSERT_EQ(run.message.size(), 2) << run.message.join('|').toStdString();
    EXPECT_EQ(run.message[0], "except");
    // mid(2) drops the 0x, so "instruction: 0x4012ab" gives "4012ab", the form the message uses.
    // The signal is printed in hex, so 11 becomes "b", which is why later tests expect "code:b".
    const QString instruction = Field(run.report, "instruction").mid(2);  // without 0x
    ASSERT_FALSE(instruction.isEmpty());
    EXPECT_EQ(run.message[1], QString("程序发生异常崩溃( code:%1 address:%2 )")
                                  .arg(QString::number(sig, 16), instruction));
}

struct CrashCase {
    const char* mode;
    int signal;
    const char* code;          // "code:" field
    const char* faultAddress;  // "fault-address:" field
    bool onMainThread;
    const char* inBacktrace;  // a function the backtrace must name
};

// All cases share one home, so each run writes over the Error.tmp left by the case before it.
TEST(CrashFilter, EachCrashLeavesACompleteReportAndTheMessage) {
    KIV_REQUIRE_TEST_HOOKS();
    kivtest::TempHome home;
    ASSERT_TRUE(QDir().mkpath(DataFolder(home)));
    const CrashCase cases[] = {
        {"main-null", SIGSEGV, "1 SEGV_MAPERR", "0x0", true, "CrashTestWriteThroughNull"},
        {"worker-null", SIGSEGV, "1 SEGV_MAPERR", "0x0", false, "CrashTestWriteThroughNull"},
        {"abort", SIGABRT, "-6 SI_TKILL", "none", true, "abort"},
    };
    QByteArray previous;
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const CrashRun run = RunCrash(home, c.mode);
        EXPECT_TRUE(run.crashed);
        EXPECT_EQ(run.signal, c.signal);
        const QByteArray& r = run.report;
        ASSERT_FALSE(r.isEmpty());
        // The opening version line together with the closing "end" line shows that the handler
        // wrote the whole report and did not stop partway.
        EXPECT_TRUE(r.startsWith("kiv-crash-report: 1\n")) << r.left(200).toStdString();
        EXPECT_TRUE(r.endsWith("\nend\n")) << "report incomplete:\n" << r.right(300).toStdString();
        EXPECT_EQ(Field(r, "program"), KIV_CRASH_PROGRAM_NAME);
        EXPECT_EQ(Field(r, "version"), KIV_VERSION);
        EXPECT_EQ(Field(r, "pid"), QString::number(run.pid));
        EXPECT_EQ(Field(r, "signal"),
                  QString("%1 %2").arg(c.signal).arg(c.signal == SIGSEGV ? "SIGSEGV" : "SIGABRT"));
        // abort raises the signal from inside the process, so its code is the negative SI_TKILL
        // and there is no fault address. A null write gives SEGV_MAPERR at address 0x0.
        EXPECT_EQ(Field(r, "code"), c.code);
        EXPECT_EQ(Field(r, "fault-address"), c.faultAddress);
        // The time stamp must be UTC to the second in the YYYY-MM-DDTHH:MM:SSZ form.
        EXPECT_TRUE(QRegularExpression("^time: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$",
                                       QRegularExpression::MultilineOption)
                        .match(QString::fromUtf8(r))
                        .hasMatch());

        // On Linux the main thread's id equals the process id, so the thread field starts with the
        // pid only for the main thread. The worker case must carry a different id and its quoted
        // thread name.
        const QString thread = Field(r, "thread");
        if (c.onMainThread) {
            EXPECT_TRUE(thread.startsWith(QString::number(run.pid) + " ")) << thread.toStdString();
            EXPECT_TRUE(thread.endsWith(" main")) << thread.toStdString();
        } else {
            EXPECT_FALSE(thread.startsWith(QString::number(run.pid) + " ")) << thread.toStdString();
            EXPECT_TRUE(thread.endsWith("\"kiv-crash-test\" worker")) << thread.toStdString();
        }
        // The register block holds the instruction pointer named above.
        const QRegularExpression rip("^  rip (0x[0-9a-f]+)$", QRegularExpression::MultilineOption);
        EXPECT_EQ(rip.match(QString::fromUtf8(r)).captured(1), Field(r, "instruction"));
        EXPECT_TRUE(r.contains("\n  rsp 0x"));
        EXPECT_TRUE(r.contains("\nbacktrace: "));
        EXPECT_TRUE(r.contains(c.inBacktrace)) << r.toStdString();
        EXPECT_TRUE(r.contains("\nmodules:\n"));
        // The module list must name the program's own mapping by its path.
        EXPECT_TRUE(r.contains("/" KIV_CRASH_PROGRAM_NAME "\n"));  // the program's own mapping
        ExpectMessageMatches(run, c.signal);

        // Each crash replaces the report of the one before.
        EXPECT_NE(r, previous);
        EXPECT_EQ(r.count("kiv-crash-report: 1\n"), 1);
        previous = r;
    }
}

// The note is the last line the handler writes when the report breaks off. atMostMs bounds the
// whole run, so a stalled handler cannot hang the child.
TEST(CrashFilter, FailureInsideTheHandlerStillEndsPromptlyWithTheMessage) {
    KIV_REQUIRE_TEST_HOOKS();
    kivtest::TempHome home;
    ASSERT_TRUE(QDir().mkpath(DataFolder(home)));
    struct Case {
        const char* mode;
        const char* note;  // line the handler leaves where the report stops
        qint64 atMostMs;
    };
    const Case cases[] = {
        {"in-handler", "nested-fault: the handler itself failed (signal 11)", 5000},
        // A stalled handler is cut off by the watchdog after 3 seconds.
        {"in-handler-stall", "watchdog: report not finished in time (signal 14)", 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const CrashRun run = RunCrash(home, c.mode);
        EXPECT_TRUE(run.crashed);
        // Even when the handler itself faults or stalls, the child must end with the original
        // SIGSEGV, and the message still carries code b (11).
        EXPECT_EQ(run.signal, SIGSEGV);
        EXPECT_LT(run.millis, c.atMostMs);
        EXPECT_TRUE(run.report.startsWith("kiv-crash-report: 1\n"));
        EXPECT_TRUE(run.report.endsWith(QByteArray(c.note) + "\n")) << run.report.toStdString();
        ASSERT_EQ(run.message.size(), 2);
        EXPECT_EQ(run.message[0], "except");
        EXPECT_TRUE(run.message[1].startsWith("程序发生异常崩溃( code:b address:"))
            << run.message[1].toStdString();
    }
}

TEST(CrashFilter, UnwritableDataFolderStillShowsTheMessage) {
    KIV_REQUIRE_TEST_HOOKS();
    struct Case {
        const char* name;
        bool needsNonRoot;
        void (*prepare)(const QString& folder);
    };
    const Case cases[] = {
        // Something else sits where the folder should be: no one can write there.
        {"folder is a file", false,
         [](const QString& folder) {
             // Opening for writing creates a plain file at the folder's path, so the handler
             // cannot create Error.tmp inside it.
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"read-only folder", true,
         [](const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root ignores the permission bits, so the read-only case would not be unwritable and is
        // skipped.
        if (c.needsNonRoot && geteuid() == 0) continue;  // root writes anyway
        kivtest::TempHome home;
        c.prepare(DataFolder(home));
        const CrashRun run = RunCrash(home, "main-null");
        EXPECT_TRUE(run.crashed);
        EXPECT_EQ(run.signal, SIGSEGV);
        EXPECT_LT(run.millis, 5000);
        // Without a report the instruction is unknown, so only the start of the message text is
        // checked here.
        EXPECT_FALSE(run.reportExists);
        ASSERT_EQ(run.message.size(), 2);
        EXPECT_EQ(run.message[0], "except");
        EXPECT_TRUE(run.message[1].startsWith("程序发生异常崩溃( code:b address:"));
        // Write permission is given back so that the temporary home can be removed when it goes
        // out of scope.
        QFile::setPermissions(DataFolder(home),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(CrashMessage, HelperSwitchGivesTheTextInLowerCaseHex) {
    char prog[] = "kiv";
    char sw[] = "--kiv-crash-message";
    char code[] = "b";
    char address[] = "7F00dead0042";
    char* argv[] = {prog, sw, code, address, nullptr};
    // argc is 4, so the switch, code and address are all seen. The address comes back in lowercase
    // hex while the code is kept as given.
    const auto message = kiv::CrashMessageRequest(4, argv);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->caption, "except");
    EXPECT_EQ(message->text, "程序发生异常崩溃( code:b address:7f00dead0042 )");

    char other[] = "/uninstall";
    char* plain[] = {prog, other, code, address, nullptr};
    EXPECT_FALSE(kiv::CrashMessageRequest(4, plain).has_value());
    // With argc 2 only the program name and the switch are seen; without a code and an address
    // there is no request.
    EXPECT_FALSE(kiv::CrashMessageRequest(2, argv).has_value());
    EXPECT_EQ(kiv::CrashMessageText(0xc0000005u, 0x401000u),
              "程序发生异常崩溃( code:c0000005 address:401000 )");
}

}  // namespace
