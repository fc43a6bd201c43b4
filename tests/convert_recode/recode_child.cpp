// A second process for the tests of what must hold across processes. It
// reports on stdout and takes one of these modes:
//   orphan <source> <output folder> <log folder>
//       starts a real conversion, prints "<pid> <work path>" once the
//       converter writes, then kills itself the hard way;
//   reserve <output path>
//       prints "held" and keeps the reservation until killed, or "busy";
//   journal <folder> <path prefix> <count>
//       adds count entries of its own to the journal in folder.
#include "convert/output_lock.h"
#include "convert/recode_job.h"
#include "convert/work_file_journal.h"
#include "job_harness.h"

#include <QFileInfo>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

int Orphan(const QString& source, const QString& outputFolder, const QString& logFolder) {
    kivtest::JobHarness harness;
    kiv::RecodeJob job(harness.target(), &harness);
    kiv::RecodeRequest request;
    request.sourcePath = source;
    request.outputFolder = outputFolder;
    request.newName = QFileInfo(source).completeBaseName();
    request.outputFormat = "MP4";
    request.targetResolution = "1920x1080";
    int width = 0, height = 0;
    if (!kivtest::ReadVideoFacts(source, width, height, request.durationMicroseconds)) return 2;
    const kiv::RecodeStart started =
        kiv::StartRecodeJob(job, request, kivtest::FastSettings(logFolder),
                            [](const QString&, int, bool, const QString&) { return kiv::kIdYes; });
    if (started != kiv::RecodeStart::Started) return 3;
    const bool writing = kivtest::RunUntil([&] {
        return job.running() && !harness.ReportsOf(job.runId()).empty() &&
               QFileInfo(job.workPath).size() > 0;
    });
    if (!writing) return 4;
    std::printf("%d %s\n", static_cast<int>(::getpid()), job.workPath.toUtf8().constData());
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 5;
}

int Reserve(const QString& outputPath) {
    kiv::OutputReservation reservation;
    if (!reservation.TryReserve(outputPath)) {
        std::printf("busy\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

int Journal(const QString& folder, const QString& prefix, int count) {
    kiv::WorkFileJournal journal(folder);
    for (int i = 0; i < count; ++i)
        if (!journal.Add(prefix + QString::number(i))) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kivtest::EnsureCoreApp();
    const auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (argc == 5 && std::strcmp(argv[1], "orphan") == 0) return Orphan(arg(2), arg(3), arg(4));
    if (argc == 3 && std::strcmp(argv[1], "reserve") == 0) return Reserve(arg(2));
    if (argc == 5 && std::strcmp(argv[1], "journal") == 0)
        return Journal(arg(2), arg(3), arg(4).toInt());
    std::fprintf(stderr, "unknown mode\n");
    return 64;
}
