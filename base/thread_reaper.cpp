#include "base/thread_reaper.h"

#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>

namespace kiv {
namespace {

struct Adopted {
    std::thread thread;
    std::function<bool()> finished;
};

class Reaper {
public:
    // At the very end of the program every thread is joined; each one only
    // waits for a converter that was told to stop, so this ends soon.
    ~Reaper() { JoinAll(-1); }

    // True when the list was empty before.
    bool Add(std::thread thread, std::function<bool()> finished) {
        std::lock_guard lock(mutex_);
        const bool first = threads_.empty();
        threads_.push_back(Adopted{std::move(thread), std::move(finished)});
        return first;
    }

    bool JoinAll(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            JoinFinished();
            {
                std::lock_guard lock(mutex_);
                if (threads_.empty()) return true;
            }
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void JoinFinished() {
        std::list<Adopted> done;
        {
            std::lock_guard lock(mutex_);
            for (auto it = threads_.begin(); it != threads_.end();) {
                if (it->finished()) {
                    done.push_back(std::move(*it));
                    it = threads_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Adopted& a : done) a.thread.join();
    }

    int Count() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(threads_.size());
    }

private:
    std::mutex mutex_;
    std::list<Adopted> threads_;
};

Reaper& TheReaper() {
    static Reaper reaper;
    return reaper;
}

}  // namespace

void AdoptThread(std::thread thread, std::function<bool()> finished) {
    if (!thread.joinable()) return;
    // The reaper itself may have been made before the globals these threads
    // use, and would then be torn down after them. An exit handler taken now
    // runs before everything that existed when the thread was handed over
    // is destroyed, so the threads are joined while their world still stands.
    if (TheReaper().Add(std::move(thread), std::move(finished)))
        std::atexit([] { TheReaper().JoinAll(-1); });
}

void JoinFinishedThreads() { TheReaper().JoinFinished(); }

bool JoinAdoptedThreads(int timeoutMs) { return TheReaper().JoinAll(timeoutMs); }

int AdoptedThreadCount() { return TheReaper().Count(); }

}  // namespace kiv
