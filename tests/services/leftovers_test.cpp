// What a start-up removes from a data folder: only this host's temporaries
// of processes that are gone, and crash files old enough and without a row.

#include "services/leftovers.h"

#include "services/durable_file.h"
#include "services/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace kiv::services;
namespace fs = std::filesystem;

// The pid of a process that has ended.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Our own temporary name with another pid in it.
std::string WithPid(const std::string& name, pid_t pid) {
    std::string t = TemporaryName(name);
    const auto at = t.rfind('~');
    return t.substr(0, at + 1) + std::to_string(pid) + ".part";
}

TEST(ServicesLeftovers, OnlyDeadTemporariesOfThisHostAndUnrecordedOldCrashes) {
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    std::string error;
    auto store = Store::Open(data.string(), &error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->AddCrash({"100-aa.tmp", 1}, "39", "1.0.0", "os", 100));

    const pid_t dead = DeadPid();
    const auto old = fs::file_time_type::clock::now() - std::chrono::seconds(kOrphanCrashAge + 60);
    const struct {
        std::string path;
        bool old;
        bool stays;
    } files[] = {
        {"crashes/" + WithPid("1-a.tmp", dead), false, false},
        {"update/1.2.3/" + WithPid("KIVvRecode_Setup.exe", dead), false, false},
        {"crashes/" + TemporaryName("2-b.tmp"), true, true},  // ours, running
        {"crashes/3-c.tmp~otherhost~" + std::to_string(dead) + ".part", true, true},
        {"crashes/4-d.tmp.part", true, true},  // no host, no pid: whose?
        {"crashes/5-e.tmp", true, false},      // no row, old
        {"crashes/6-f.tmp", false, true},      // no row, but new
        {"crashes/100-aa.tmp", true, true},    // recorded
        {"update/1.2.3/KIVvRecode_Setup.exe", true, true},
    };
    for (const auto& f : files) {
        fs::create_directories((data / f.path).parent_path());
        std::ofstream(data / f.path) << "x";
        if (f.old) fs::last_write_time(data / f.path, old);
    }
    EXPECT_EQ(RemoveLeftovers(data.string(), *store), 3);
    for (const auto& f : files) EXPECT_EQ(fs::exists(data / f.path), f.stays) << f.path;
}

}  // namespace
