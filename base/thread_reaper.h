#pragma once
// Threads whose owner is gone before their work is: a stopped conversion
// still waits for its converter to end and removes the unfinished file, a
// closed login dialog's request still waits for the service. The owner
// hands them over here instead of joining them on the window thread,
// and they are joined once finished. No thread handed over is left joinable
// when the program ends.

#include <functional>
#include <thread>

namespace kiv {

// Takes the thread; finished() tells (from any thread) when it is about to
// return, so joining it no longer waits.
void AdoptThread(std::thread thread, std::function<bool()> finished);

// Joins every adopted thread that has finished, without waiting.
void JoinFinishedThreads();

// Waits until every adopted thread has ended, at most timeoutMs (negative:
// no limit). False when some still run.
bool JoinAdoptedThreads(int timeoutMs);

// How many adopted threads have not been joined yet.
int AdoptedThreadCount();

}  // namespace kiv
