#pragma once
// Switching the computer off after the last conversion succeeded. The
// command is forced and would throw away unsaved work in every other
// program, so it runs only after a visible countdown that the user can
// cancel. The command is an argument vector run without a shell; an empty
// one never runs anything.

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kiv {

constexpr int kPowerOffCountdownSeconds = 60;

// Runs the command detached; false when it could not be started or is empty.
bool RunPowerOffCommand(const QStringList& command);

class PowerOffCountdown : public QObject {
    Q_OBJECT
public:
    // tickMs is one second outside tests.
    explicit PowerOffCountdown(QStringList command, int seconds = kPowerOffCountdownSeconds,
                               int tickMs = 1000, QObject* parent = nullptr);

    // Starts counting down; a countdown that already runs goes on unchanged.
    void Start();
    // The user changed their mind; nothing runs.
    void Cancel();
    bool isRunning() const { return timer_.isActive(); }
    int secondsLeft() const { return left_; }
    const QStringList& command() const { return command_; }

Q_SIGNALS:
    void started(int secondsLeft);
    void tick(int secondsLeft);
    void cancelled();
    // The command was run (ran tells whether it could be started).
    void fired(bool ran);

private:
    void OnTick();

    QStringList command_;
    int seconds_;
    int left_ = 0;
    QTimer timer_;
};

}  // namespace kiv
