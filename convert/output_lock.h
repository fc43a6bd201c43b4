#pragma once
// Reserves an output path for one writer across processes (the window and a
// batch run may convert side by side): an exclusive flock on a hidden lock
// file beside the output, ".<name>.lock". The kernel drops the lock when
// the holder dies, so a crashed process never keeps a path reserved.
//
// flock conflicts between separate opens of the file, so two reservations
// of one path in the same process exclude each other as well.

#include <QByteArray>
#include <QString>

namespace kiv {

class OutputReservation {
public:
    OutputReservation() = default;
    ~OutputReservation();  // releases
    OutputReservation(OutputReservation&& other) noexcept;
    OutputReservation& operator=(OutputReservation&& other) noexcept;
    OutputReservation(const OutputReservation&) = delete;
    OutputReservation& operator=(const OutputReservation&) = delete;

    // Releases what this one held, then tries to reserve outputPath without
    // waiting. False when another reservation holds it (here or in another
    // process) or the lock file cannot be made.
    bool TryReserve(const QString& outputPath);
    // Removes the lock file and unlocks. Does nothing when nothing is held.
    void Release();
    bool held() const { return fd_ >= 0; }

    static QString LockPathFor(const QString& outputPath);

private:
    int fd_ = -1;
    QByteArray lockPath_;
};

}  // namespace kiv
