#include "leak_report.h"

#include <gtest/gtest.h>

namespace {

// Reports as the two compilers' runtimes print them; the first two are what
// the web engine left at the program's end in CI.
TEST(LeakReport, OnlyALeakWithAFrameOfOursAfterTheAllocatorCounts) {
    const struct {
        const char* report;
        bool ours;
    } cases[] = {
        // gcc: the runtime in a shared library, a bogus frame in its data.
        {"==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
         "Indirect leak of 56 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f226aab83b7 in __interceptor_calloc "
         "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:77\n"
         "    #1 0x7f225898ecb3  (/usr/lib/x86_64-linux-gnu/libubsan.so.1.0.0+0x68cb3)\n\n"
         "SUMMARY: AddressSanitizer: 56 byte(s) leaked in 1 allocation(s).\n",
         false},
        // clang: the runtime inside the program, then no module at all.
        {"==2==ERROR: LeakSanitizer: detected memory leaks\n\n"
         "Indirect leak of 56 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x559d2c89bdf8 in calloc (/b/bin/kiv-video-converter+0x2a7df8) (BuildId: a1)\n"
         "    #1 0x7f320c78ecb3  (<unknown module>)\n",
         false},
        // Allocated inside Qt, reached from Qt only.
        {"Direct leak of 8 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x4 in operator new(unsigned long) (/b/bin/kiv-video-converter+0x1)\n"
         "    #1 0x5 in QObject::x() (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x9)\n",
         false},
        // Our code, symbolized with its source file (gcc).
        {"Direct leak of 24 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f in operator new(unsigned long) "
         "../../../../src/libsanitizer/asan/asan_new_delete.cpp:99\n"
         "    #1 0x55 in kiv::CMainDlg::Init() /src/mainwnd/main_dlg.cpp:120\n"
         "    #2 0x7f in QWidget::event(QEvent*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x1)\n",
         true},
        // Our code, unsymbolized: the program's own module, after a third-party frame.
        {"Indirect leak of 56 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x1 in calloc (/b/bin/kiv-video-converter+0x2a7df8)\n"
         "    #1 0x2  (<unknown module>)\n"
         "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x1 in malloc (/b/bin/kiv-video-converter+0x2a7d00)\n"
         "    #1 0x3  (/b/bin/kiv-video-converter+0x5000)\n",
         true},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kivtest::LeakReportNamesOurCode(QString::fromUtf8(c.report)), c.ours) << c.report;
}

}  // namespace
