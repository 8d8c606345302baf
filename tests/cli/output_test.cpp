// talviron-export with nowhere to report to: a reader that has gone, a log
// that cannot be written, a stream closed before the start. The export is
// what counts; the exit status and the file say it was done.

#include "support/school_fixture.h"

#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tt = talviron::testing;
namespace fs = std::filesystem;

namespace {

// Where one of the two report streams goes.
enum class Sink {
    File,        // a log file, as usual
    GonePipe,    // a pipe whose reader has already closed its end
    FullDevice,  // /dev/full: every write fails with "no space"
    Closed,      // no descriptor at all
};

struct Streams {
    const char* name;
    Sink out;
    Sink err;
    friend void PrintTo(const Streams& s, std::ostream* os) { *os << s.name; }
};

class ClosedOutput : public ::testing::TestWithParam<Streams> {
protected:
    static void SetUpTestSuite() {
        school_ = tt::createDatabase("cli-output-school", std::string(tt::schoolSchema()) + tt::schoolRows());
    }
    void SetUp() override {
        dir_ = tt::scratchFolder() / ("cli-output-" + std::string(GetParam().name));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "11students.json") << "the previous export";
    }

    // Readies descriptor `fd` of the child; runs between fork and exec.
    static void point(int fd, Sink sink, const char* logFile) {
        switch (sink) {
        case Sink::File:
            ::dup2(::open(logFile, O_WRONLY | O_CREAT | O_TRUNC, 0644), fd);
            break;
        case Sink::GonePipe: {
            int ends[2];
            if (::pipe(ends) != 0)
                ::_exit(126);
            ::close(ends[0]);
            ::dup2(ends[1], fd);
            ::close(ends[1]);
            break;
        }
        case Sink::FullDevice:
            ::dup2(::open("/dev/full", O_WRONLY), fd);
            break;
        case Sink::Closed:
            ::close(fd);
            break;
        }
    }

    // Runs the export of grade 11 into dir_; returns the wait status.
    int run(const Streams& streams) {
        const std::string host = tt::serverHost(), database = school_.string(), folder = dir_.string();
        const std::string out = (dir_ / "out.log").string(), err = (dir_ / "err.log").string();
        const std::string password = tt::sysdbaPassword();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The shell's default, whatever the test runner has set.
            ::signal(SIGPIPE, SIG_DFL);
            point(1, streams.out, out.c_str());
            point(2, streams.err, err.c_str());
            ::setenv("ISC_PASSWORD", password.c_str(), 1);
            ::execl(TALVIRON_EXPORT_BINARY, TALVIRON_EXPORT_BINARY, "--host", host.c_str(), "--database",
                    database.c_str(), "--output-dir", folder.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return status;
    }

    static inline fs::path school_;
    fs::path dir_;
};

// Grade 11 of the school has findings, so stderr is written as well as stdout.
TEST_P(ClosedOutput, CompleteExportStillEndsWithZero) {
    const int status = run(GetParam());
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << tt::readFile(dir_ / "err.log");
    EXPECT_EQ(tt::readFile(dir_ / "11students.json"), tt::grade11Json(0, ""));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedOutput,
    ::testing::Values(Streams{"ReaderOfStdoutGone", Sink::GonePipe, Sink::File},
                      Streams{"ReaderOfStderrGone", Sink::File, Sink::GonePipe},
                      Streams{"BothReadersGone", Sink::GonePipe, Sink::GonePipe},
                      Streams{"LogOnAFullDisk", Sink::FullDevice, Sink::FullDevice},
                      Streams{"BothClosed", Sink::Closed, Sink::Closed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
