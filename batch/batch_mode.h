#pragma once
// The "--convert" mode as the program runs it: the arguments checked, the
// login required as in the window, the window's folders, converter and
// logs, then the run. Needs a QCoreApplication; writes to standard output
// and standard error.

#include <QStringList>

namespace kiv {

// arguments: everything after the program's name, "--convert" first.
// Returns the exit status (kBatch…).
int RunBatchMode(const QStringList& arguments);

// On standard error when nobody is logged in.
inline constexpr char kBatchLoginMessage[] =
    "kiv-video-converter: 没有已登录的账号。请先打开窗口（不带 --convert 启动）登录，再运行转换。\n"
    "kiv-video-converter: nobody is logged in. Log in with the window first (start it without "
    "--convert), then run the conversion again.\n";

}  // namespace kiv
