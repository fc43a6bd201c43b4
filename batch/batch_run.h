#pragma once
// One conversion run without the window: the files are added with the
// list's rules (refused ones reported at once with the list's texts, output
// names made unique), then converted by the job runner, at most a given
// number at once, in the order given. Each file's line is written when it
// ends. Needs a QCoreApplication, whose event loop it runs; when that loop
// is quit from outside (a signal), every converter is stopped, its
// unfinished file removed, and the files not done are reported failed.

#include "batch/batch_options.h"
#include "convert/recode_job.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kiv {

struct BatchSettings {
    RecodeSettings job;    // converter, log folder, timing, command log
    QString outputFolder;  // absolute, existing
    int jobs = 1;          // conversions at once
    // Standard output. With terminal set, a progress line is drawn and
    // redrawn in place below the files' lines.
    std::function<void(const QByteArray&)> write;
    bool terminal = false;
    int redrawMs = 500;
};

// The exit status: kBatchAllSucceeded or kBatchSomeFailed.
int RunBatch(const BatchOptions& options, const BatchSettings& settings);

}  // namespace kiv
