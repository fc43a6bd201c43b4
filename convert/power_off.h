#pragma once
// Switching the computer off after the last conversion succeeded. The
// command is forced and would throw away unsaved work in every other
// program, so it runs only after a visible countdown that the user can
// cancel, and only if its owner still wants it when the time is up. The
// command is an argument vector run without a shell; an empty one never runs
// anything.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace kiv {

constexpr int kPowerOffCountdownSeconds = 60;

// Runs the command and waits for it: its exit status, -1 when it could not
// be started (an empty command too) or did not exit normally. Blocks, so
// never on the window thread.
int RunPowerOffCommand(const QStringList& command);

class PowerOffCountdown : public QObject {
    Q_OBJECT
public:
    // tickMs is one second outside tests.
    explicit PowerOffCountdown(QStringList command, int seconds = kPowerOffCountdownSeconds,
                               int tickMs = 1000, QObject* parent = nullptr);
    ~PowerOffCountdown() override;

    // Asked when the time is up: false ends the countdown as if cancelled.
    void SetCondition(std::function<bool()> stillWanted);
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
    // Cancelled, or the condition no longer held when the time was up.
    void cancelled();
    // The time is up and the command starts now.
    void fired();
    // The command ended: succeeded is false when it could not be started or
    // exited with a status other than 0. Comes on the window thread.
    void commandEnded(bool succeeded);

private:
    void OnTick();
    void RunCommand();

    // Lets the thread that waits for the command find this object while it
    // lives, and nothing after.
    struct Relay;

    QStringList command_;
    int seconds_;
    int left_ = 0;
    QTimer timer_;
    std::function<bool()> condition_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace kiv
