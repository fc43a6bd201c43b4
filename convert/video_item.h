#pragma once
// One video in the list: where the file is, what the probe found in it, what
// the user chose for its output, its state and its list element.
// Created, used and destroyed on the window thread only; workers that refer
// to an item hold a shared control block, never the item itself.

#include "convert/item_state.h"
#include "convert/media_facts.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QObject;

namespace kiv {

class CoverTask;

class VideoItem {
public:
    // Fills the names, converts the path and probes the file (probeResult).
    VideoItem(const QString& path, const QString& oldName);
    // Cancels the cover task (its converter is killed, its report dropped).
    ~VideoItem();
    VideoItem(const VideoItem&) = delete;
    VideoItem& operator=(const VideoItem&) = delete;

    QString oldName;         // base name: between the last '/' and the last '.'
    QString newName;         // output file name without folder and extension
    std::string sourcePath;  // full source path, UTF-8
    QString outputFolder;    // copied from "edit_output_path" when a job starts
    QString durationText;    // "hh:mm:ss" or "N/A"
    std::int32_t durationSeconds = 0;
    std::int64_t durationMicroseconds = 0;  // the container duration the probe read
    QString codecName;           // the video's codec, a song's audio codec, empty otherwise
    QString outputFormat;        // "MP4" ... "MOV", copied when a job starts
    QString resolutionText;      // "WxH" the video is displayed with, empty for songs
    QString targetResolution;    // value for "-s", empty for none
    QString sizeText;            // file size in 1,024-based units, three digits
    QString coverPath;           // full path of the cover picture, empty until named
    QString bitRateText;         // source bit rate in bits per second, decimal
    QString targetBitRate;       // value for "-b", empty for none
    bool mayCopyStreams = true;  // false: every stream re-encoded ("最小")
    ItemState state = ItemState::Waiting;
    bool coverFromFiveSeconds = false;       // durationSeconds > 5
    std::shared_ptr<CoverTask> coverThread;  // the cover task, null when none was started
    QPointer<QObject> listElement;           // root "video_skin" of the item's element
    std::int32_t probeResult = -1;           // 1 probed, -1 unreadable

    // Not shown, but needed beside the texts above.
    std::int64_t sizeBytes = 0;  // real file size, also past 2 GiB
    QString inputFormat;         // demuxer the probe accepted ("mov", "matroska" ...)
    MediaFacts facts;            // the streams, for the conversion command
    // The last succeeded conversion: the output it was to write, and where
    // that output is (a numbered name when a file took the first meanwhile).
    QString convertedOutput;
    QString convertedFinal;
    // The choices (format, folder, size, quality, name) the running or last
    // started conversion took, and those of the last succeeded one: 转换
    // leaves a converted item alone while its choices stay the same.
    QString startedChoices;
    QString convertedChoices;
};

}  // namespace kiv
