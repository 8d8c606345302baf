// talviron-export on a school network as it is: a server that falls silent
// in the middle of an export, one that drops the connection, one that never
// answers the connect. Each ends by itself, with a message that says what
// happened, the previous file as it was and nothing else in the folder.

#include "support/Processes.h"
#include "support/StallProxy.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tt = talviron::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Previous = "the previous export";
constexpr std::uint64_t PastTheSemester = 256 * 1024;  // the attach and the semester take a few kilobytes

class NetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        school_ = tt::scratchFolder() / "network-school.fdb";
        ASSERT_EQ(tt::shell("'" TALVIRON_SOURCE_DIR "/tools/make-big-school.sh' '" + school_.string() + "' 20000 20"),
                  0);
    }

    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = tt::scratchFolder() / ("network-" + name);
        fs::remove_all(dir_);
        for (const char* sub : {"bin", "out", "logs"})
            fs::create_directories(dir_ / sub);
        fs::copy_file(TALVIRON_EXPORT_BINARY, dir_ / "bin" / "talviron-export");
        std::ofstream(dir_ / "out" / "11students.json") << Previous;
    }

    // talviron.ini beside this test's copy of the program.
    void settings(int connectTimeout, int readTimeout, const std::string& wireCrypt = "enabled") const {
        std::ofstream(dir_ / "bin" / "talviron.ini")
            << "[connection]\ndefault_password=" << tt::sysdbaPassword() << "\nconnect_timeout=" << connectTimeout
            << "\nread_timeout=" << readTimeout << "\nwire_crypt=" << wireCrypt << "\n";
    }

    // Starts an export of grade 11 in the background; the password comes
    // from the settings.
    pid_t start(const std::string& host, const std::string& database) const {
        const std::string binary = (dir_ / "bin" / "talviron-export").string(), folder = (dir_ / "out").string();
        const std::string out = (dir_ / "logs" / "out.txt").string(), err = (dir_ / "logs" / "err.txt").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::unsetenv("ISC_PASSWORD");
            ::execl(binary.c_str(), binary.c_str(), "--host", host.c_str(), "--database", database.c_str(),
                    "--output-dir", folder.c_str(), nullptr);
            ::_exit(127);
        }
        return pid;
    }

    // The exit status, or nothing when the process still runs after `limit`
    // (it is then killed).
    static std::optional<int> finish(pid_t pid, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string err() const { return tt::readFile(dir_ / "logs" / "err.txt"); }
    std::string out() const { return tt::readFile(dir_ / "logs" / "out.txt"); }

    // The folder holds the previous file, as it was, and nothing else.
    void expectPreviousFileOnly() const {
        EXPECT_EQ(tt::filesIn(dir_ / "out"), std::vector<std::string>{"11students.json"});
        EXPECT_EQ(tt::readFile(dir_ / "out" / "11students.json"), Previous);
    }

    static inline fs::path school_;
    fs::path dir_;
};

}  // namespace

TEST_F(NetworkTest, AServerThatFallsSilentMidExportIsGivenUpAfterTheReadTimeout) {
    settings(5, 2);
    tt::StallProxy proxy(std::stoi(tt::serverPort()));
    proxy.silenceAfter(PastTheSemester);
    const auto started = Clock::now();
    const auto status = finish(start(proxy.host(), school_.string()), 60s);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(status.has_value()) << "still waiting after a minute";
    EXPECT_TRUE(proxy.struck());
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(err(), "The server stopped answering: nothing came from it for 2 seconds (read_timeout in "
                     "talviron.ini). The connection is closed.\n");
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 15s) << "the read timeout and a little";
    expectPreviousFileOnly();
}

TEST_F(NetworkTest, SigtermDuringAStallEndsTheExportWithinTwoSeconds) {
    settings(5, 600);
    tt::StallProxy proxy(std::stoi(tt::serverPort()));
    proxy.silenceAfter(PastTheSemester);
    const pid_t pid = start(proxy.host(), school_.string());
    while (!proxy.struck())
        std::this_thread::sleep_for(10ms);
    // The export is now waiting on a network that never answers.
    std::this_thread::sleep_for(300ms);
    const auto sent = Clock::now();
    ::kill(pid, SIGTERM);
    const auto status = finish(pid, 10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_LT(Clock::now() - sent, 2s);
    EXPECT_EQ(*status, 143) << err();
    EXPECT_EQ(err(), "Stopped; the previous file is as it was\n");
    expectPreviousFileOnly();
}

TEST_F(NetworkTest, ALostConnectionFailsTheExportAndTheNextRunWorks) {
    settings(5, 60);
    tt::StallProxy proxy(std::stoi(tt::serverPort()));
    proxy.dropAfter(PastTheSemester);
    EXPECT_EQ(finish(start(proxy.host(), school_.string()), 60s), 1);
    EXPECT_TRUE(proxy.struck());
    EXPECT_EQ(err().rfind("The connection to the server was lost; connect again.\n", 0), 0u) << err();
    expectPreviousFileOnly();

    // The proxy passes new connections on again, as a restarted server does.
    EXPECT_EQ(finish(start(proxy.host(), school_.string()), 60s), 0) << err();
    EXPECT_NE(out().find("Written: "), std::string::npos) << out();
    EXPECT_NE(out().find(" (20000 pupils)\n"), std::string::npos) << out();
    EXPECT_NE(tt::readFile(dir_ / "out" / "11students.json"), Previous);
}

// A silent first answer ends after the read timeout when that is the
// shorter: connect_timeout=0 would leave it to the client library (three
// minutes), connect_timeout=15 to the connect timeout.
TEST_F(NetworkTest, AConnectThatNeverHearsBackEndsByItself) {
    const tt::SilentServer silent;
    for (const int connectTimeout : {0, 15}) {
        SCOPED_TRACE("connect_timeout=" + std::to_string(connectTimeout));
        settings(connectTimeout, 1);
        const auto started = Clock::now();
        const auto status = finish(start("127.0.0.1/" + std::to_string(silent.port()), "/x.fdb"), 60s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(err(), "EIBClientError: The server stopped answering: nothing came from it for 1 second "
                         "(read_timeout in talviron.ini). The connection is closed.\n");
        EXPECT_LT(Clock::now() - started, 10s);
        expectPreviousFileOnly();
    }
}

TEST_F(NetworkTest, SigtermDuringAConnectEndsAtOnce) {
    settings(120, 600);
    const tt::SilentServer silent;
    const pid_t pid = start("127.0.0.1/" + std::to_string(silent.port()), "/x.fdb");
    // Until the program is up and waiting on the server: it holds a socket.
    const auto deadline = Clock::now() + 20s;
    bool waiting = false;
    while (!(waiting = tt::holdsASocket(pid)) && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(waiting);
    const auto sent = Clock::now();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(finish(pid, 10s), 143);
    EXPECT_LT(Clock::now() - sent, 2s);
    expectPreviousFileOnly();
}

// Once the new file is in place the run has succeeded: a close that meets a
// silent or a lost server, or a stop, is one warning line, and the status
// stays the export's. (A plain wire, so the proxy can tell the detach.)
TEST_F(NetworkTest, WhatTheCloseMeetsAfterTheFileIsInPlaceLeavesTheRunASuccess) {
    struct Case {
        const char* name;
        bool drop;
        bool sigterm;
        const char* warning;  // the start of the last line of stderr; none: it may say nothing
    };
    const Case cases[] = {
        {"silent", false, false,
         "Warning: closing the connection failed after the export was done: The server stopped answering: nothing "
         "came from it for 2 seconds (read_timeout in talviron.ini). The connection is closed.\n"},
        // The client library may take a detach over a dropped connection
        // for done.
        {"dropped", true, false, nullptr},
        {"stopped", false, true, "Warning: stopped while closing the connection; the export was done.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir_ / "out" / "11students.json") << Previous;
        settings(5, c.sigterm ? 600 : 2, "disabled");
        tt::StallProxy proxy(std::stoi(tt::serverPort()));
        if (c.drop)
            proxy.dropAtDetach();
        else
            proxy.silenceAtDetach();
        const pid_t pid = start(proxy.host(), school_.string());
        std::optional<Clock::time_point> sent;
        if (c.sigterm) {
            // The close begins once the roster is read, beside the writing:
            // the stop comes when it hangs and the new file is in place.
            const auto deadline = Clock::now() + 60s;
            const auto replaced = [&] { return tt::readFile(dir_ / "out" / "11students.json") != Previous; };
            while (!(proxy.struck() && replaced()) && Clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(proxy.struck()) << "the program never asked to detach";
            ASSERT_TRUE(replaced()) << "the file was never put in place";
            sent = Clock::now();
            ::kill(pid, SIGTERM);
        }
        const auto status = finish(pid, 60s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(proxy.struck());
        if (sent) {
            EXPECT_LT(Clock::now() - *sent, 2s) << "a stop ends the close at once";
        }
        EXPECT_EQ(*status, 0) << err();
        EXPECT_NE(out().find("Written: "), std::string::npos) << out();
        EXPECT_NE(tt::readFile(dir_ / "out" / "11students.json"), Previous);
        const std::string errors = err();
        const auto last = errors.rfind('\n', errors.size() - 2);
        const std::string lastLine = errors.substr(last == std::string::npos ? 0 : last + 1);
        if (c.warning)
            EXPECT_EQ(lastLine.rfind(c.warning, 0), 0u) << lastLine;
        else
            EXPECT_EQ(errors.find("Warning:"), errors.find("Warning: closing the connection failed")) << errors;
        EXPECT_EQ(errors.find("the previous file is as it was"), std::string::npos)
            << "the previous file is gone: it says nothing of it";
    }
}
