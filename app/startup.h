#pragma once
// The order in which the program comes up and goes down. Every mode ends
// with exit code 0: the uninstall notice, the hand-over to a running copy,
// the skin error and the normal run. Only a start without a display (which
// the uninstall notice does not need) ends with 1. The conversion without
// the window ("--convert", batch/) has exit codes of its own.

#include <QStringList>

#include <cstddef>

namespace kiv {

// The only switch: "/uninstall" as one whole argument, case-sensitive
// ("x/uninstallx", a path ".../uninstall.mp4" and "/UNINSTALL" do not count).
bool HasUninstallSwitch(const QStringList& arguments);

// The fatal-signal filter and the out-of-memory hook. First thing in main.
void InstallErrorHooks();

// Fills the statistics client from the settings read so far.
void ConfigureStatistics();

// The uninstall notice: folders, oem.ini, statistics, one action of type 2.
int RunUninstallNotice();

// The normal run from the skin check to the end of the message loop. Needs
// the application object. An absent or empty archive shows the fatal error
// box and returns without creating the log folder or a window.
// files: from the command line, added to the list once the window shows.
int RunApplication(const unsigned char* skinData, std::size_t skinSize,
                   const QStringList& files = {});

// The whole start-up; main hands over argc/argv and the embedded archive.
int StartProgram(int argc, char** argv, const unsigned char* skinData, std::size_t skinSize);

inline constexpr char kSkinMissingText[] = "软件皮肤资源丢失，无法运行，请重新安装！";
inline constexpr char kSkinMissingCaption[] = "严重错误";

}  // namespace kiv
