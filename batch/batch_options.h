#pragma once
// The command line of a conversion without the window:
//   kiv-video-converter --convert [--format F] [--size S] [--quality Q]
//                       [--output DIR] [--jobs N] [--json] FILE…
// Format and size take the keys of the format menu; the quality is the
// row's 自动 ("auto", the source's bit rate) or 最小 ("small").

#include <QString>
#include <QStringList>

#include <optional>

namespace kiv {

// Exit statuses of the mode.
inline constexpr int kBatchAllSucceeded = 0;
inline constexpr int kBatchSomeFailed = 1;
inline constexpr int kBatchBadArguments = 2;
inline constexpr int kBatchNotLoggedIn = 3;

inline constexpr char kConvertSwitch[] = "--convert";

struct BatchOptions {
    int formatIndex = 0;      // as the format menu: 0 MP4 … 5 MOV
    int resolutionIndex = 0;  // 0 origin, 1 1080 … 5 phone
    bool keepBitRate = true;  // "auto"
    QString outputFolder;     // as given; empty: the window's output folder
    int jobs = 0;             // conversions at once; 0: one per core
    bool json = false;
    bool help = false;
    bool version = false;
    QStringList files;  // as given, in order
};

// The mode is asked for by its switch as the first argument (after the
// program's name), so a video path never turns the window into it.
bool IsBatchCommand(const QStringList& arguments);

// The arguments after the switch. Nothing, with the reason in error, for an
// unknown option, a bad value, a missing value or no file. "--name=value"
// works like "--name value"; after "--" every argument is a file.
std::optional<BatchOptions> ParseBatchArguments(const QStringList& arguments, QString* error);

// The usage text for "--help" and after a bad argument.
QString BatchUsage();

}  // namespace kiv
