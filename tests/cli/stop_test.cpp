// talviron-export stopped by a signal at several moments of a big export:
// the exit status says what happened, and the folder agrees with it.

#include "support/Processes.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* Previous = "the previous export";

// One export that runs long enough to be caught at every step: about four
// seconds of fetching on this machine.
class StopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made once per test run and server: each test runs in a process of
        // its own, with a scratch folder of its own below the run's.
        const fs::path shared = tt::scratchFolder().parent_path();
        school_ = shared / ("stop-school-" + tt::serverPort() + "-100000.fdb");
        if (fs::exists(school_))
            return;
        // Made under a name of this process's own and then renamed, so two
        // tests that start at once each make a whole school.
        const fs::path part = tt::scratchFolder() / "stop-school.part.fdb";
        const std::string command = "'" TALVIRON_SOURCE_DIR "/tools/make-big-school.sh' '" + part.string() +
                                    "' 100000 10";
        ASSERT_EQ(tt::shell(command), 0);
        fs::rename(part, school_);
    }

    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = tt::scratchFolder() / ("stop-" + name);
        logs_ = tt::scratchFolder() / ("stop-" + name + "-logs");
        for (const auto& d : {dir_, logs_}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        target_ = dir_ / "11students.json";
        std::ofstream(target_) << Previous;
        ::chmod(target_.c_str(), 0640);
    }

    // Starts the export in the background, its output in logs_.
    pid_t start() {
        const std::string host = tt::serverHost(), database = school_.string(), folder = dir_.string();
        const std::string out = (logs_ / "out.txt").string(), err = (logs_ / "err.txt").string();
        const std::string password = tt::sysdbaPassword();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::setenv("ISC_PASSWORD", password.c_str(), 1);
            ::execl(TALVIRON_EXPORT_BINARY, TALVIRON_EXPORT_BINARY, "--host", host.c_str(), "--database",
                    database.c_str(), "--output-dir", folder.c_str(), "--first-number", "1", nullptr);
            ::_exit(127);
        }
        return pid;
    }

public:
    bool holdsASocket(pid_t pid) const { return tt::holdsASocket(pid); }

    // The export file being written: anything open in the output folder.
    bool holdsTheExportFile(pid_t pid) const { return !tt::openFilesIn(pid, dir_).empty(); }

    bool writesTheExportFile(pid_t pid) const {
        for (const tt::OpenFile& file : tt::openFilesIn(pid, dir_)) {
            struct stat status {};
            if (::stat(file.descriptor.c_str(), &status) == 0 && status.st_size > 0)
                return true;
        }
        return false;
    }

    bool previousReplaced() const { return tt::readFile(target_) != Previous; }

protected:
    struct Ended {
        bool exited;
        int status;
    };
    static Ended ended(int status) {
        if (WIFEXITED(status))
            return {true, WEXITSTATUS(status)};
        return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
    }

    // Waits until the moment comes while the export still runs; returns how
    // the export ended when it ended first (a short moment may pass unseen
    // on a busy machine).
    static std::optional<Ended> waitFor(pid_t pid, const std::function<bool()>& moment) {
        while (!moment()) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return ended(status);
            EXPECT_EQ(done, 0);
            if (done != 0)
                return Ended{false, -1};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    static Ended waitForEnd(pid_t pid) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return ended(status);
    }

    // Whatever the status: 0 means the new file is complete and in place,
    // anything else that the previous file is untouched; no temporary file
    // is left either way, and the program never dies of a signal.
    void expectConsistent(const Ended& end) {
        ASSERT_TRUE(end.exited) << "died of signal " << end.status << "\n" << tt::readFile(logs_ / "err.txt");
        EXPECT_EQ(tt::filesIn(dir_), std::vector<std::string>{"11students.json"});
        struct stat status {};
        ASSERT_EQ(::stat(target_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
        const std::string file = tt::readFile(target_);
        if (end.status == 0) {
            EXPECT_EQ(file.front(), '{');
            EXPECT_EQ(file.back(), '}');
            EXPECT_NE(file.find("\"rnum\":\"100000\""), std::string::npos) << "not the whole document";
            EXPECT_NE(tt::readFile(logs_ / "out.txt").find("(100000 pupils)"), std::string::npos);
        } else {
            EXPECT_EQ(file, Previous);
            EXPECT_EQ(tt::readFile(logs_ / "out.txt"), "");
        }
    }

    static inline fs::path school_;
    fs::path dir_, logs_, target_;
};

struct Moment {
    const char* name;
    bool (StopTest::*reached)(pid_t) const;
    int signal;
    int status;  // what the export must end with
    friend void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }
};

class StopAt : public StopTest, public ::testing::WithParamInterface<Moment> {};

TEST_P(StopAt, EndsWithTheSignalsStatusAndThePreviousFile) {
    const Moment& m = GetParam();
    const pid_t pid = start();
    // These moments last seconds: the export must not end before them.
    const auto early = waitFor(pid, [&] { return (this->*m.reached)(pid); });
    ASSERT_FALSE(early) << "the export ended before the moment came";
    ASSERT_EQ(::kill(pid, m.signal), 0);
    const Ended end = waitForEnd(pid);
    expectConsistent(end);
    EXPECT_EQ(end.status, m.status) << tt::readFile(logs_ / "err.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopAt,
    ::testing::Values(
        // connecting or just connected: nothing of the export exists yet
        Moment{"Connecting", &StopTest::holdsASocket, SIGINT, 130},
        // the file is created and the roster is being fetched
        Moment{"Fetching", &StopTest::holdsTheExportFile, SIGTERM, 143},
        Moment{"FetchingHangUp", &StopTest::holdsTheExportFile, SIGHUP, 129}),
    [](const auto& info) { return std::string(info.param.name); });

// The last moments are short: whether the stop comes before the rename or
// after it is up to the scheduler, but the outcome must be one or the other.
TEST_F(StopTest, WhileTheFileIsWrittenEitherTheOldOrTheNewFile) {
    const pid_t pid = start();
    const auto early = waitFor(pid, [&] { return writesTheExportFile(pid); });
    if (!early)
        ::kill(pid, SIGTERM);
    const Ended end = early ? *early : waitForEnd(pid);
    expectConsistent(end);
    EXPECT_TRUE(end.status == 0 || end.status == 143) << end.status;
}

TEST_F(StopTest, AfterTheFileIsInPlaceTheStopIsTooLate) {
    const pid_t pid = start();
    const auto early = waitFor(pid, [&] { return previousReplaced(); });
    if (!early)
        ::kill(pid, SIGINT);
    const Ended end = early ? *early : waitForEnd(pid);
    expectConsistent(end);
    EXPECT_EQ(end.status, 0);
}

// Two stops in a row: the second one ends the program at once, and still
// no temporary file is left (it has no name yet).
TEST_F(StopTest, SecondStopEndsAtOnce) {
    const pid_t pid = start();
    ASSERT_FALSE(waitFor(pid, [&] { return holdsTheExportFile(pid); })) << "the export ended before the moment came";
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ::kill(pid, SIGINT);
    const Ended end = waitForEnd(pid);
    expectConsistent(end);
    EXPECT_EQ(end.status, 130);
}

}  // namespace
