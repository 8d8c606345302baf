#include "export/file/ExportFile.h"
#include "export/roster/Grade.h"
#include "export/RosterExport.h"

#include "failure/Failure.h"
#include "failure/Stop.h"
#include "support/Files.h"
#include "text/PathText.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talviron::exporter {
namespace {

namespace fs = std::filesystem;
using talviron::testing::filesIn;

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Expects an EInOutError with exactly this message.
template <typename Action>
void expectInOutError(Action&& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind::InOutError);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

class ExportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937_64 random(std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        do
            folder_ = fs::temp_directory_path() / ("talviron-export-test-" + std::to_string(random()));
        while (!fs::create_directory(folder_));
    }

    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    void exportGrade(const std::string& grade, const std::string& document) {
        ExportFile file;
        file.create(ExportTarget::resolve(folder_ / (grade + "students.json")));
        file.write(document);
    }

    fs::path folder_;
};

TEST_F(ExportFileTest, NewFileGetsExactlyTheDocument) {
    const std::string document = "{\"11А\":{\"1\":{\"prizv\":\"Кар’яка\"}}}";
    ExportFile file;
    file.create(ExportTarget::resolve(folder_ / "11students.json"));
    file.write(document);

    EXPECT_EQ(file.target(), folder_ / "11students.json");
    EXPECT_EQ(readBytes(folder_ / "11students.json"), document);  // no BOM, no newline
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, NextExportReplacesTheWholeFile) {
    exportGrade("11", std::string(5000, 'x'));
    exportGrade("11", "{}");

    EXPECT_EQ(readBytes(folder_ / "11students.json"), "{}");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, OtherGradesFileIsNotTouched) {
    exportGrade("11", "eleven");
    exportGrade("9", "nine");

    EXPECT_EQ(readBytes(folder_ / "11students.json"), "eleven");
    EXPECT_EQ(readBytes(folder_ / "9students.json"), "nine");
}

TEST_F(ExportFileTest, UntilWriteTheOldFileStaysAsItWas) {
    writeBytes(folder_ / "11students.json", "old export");
    ExportFile file;
    file.create(ExportTarget::resolve(folder_ / "11students.json"));

    // Linux keeps the temporary file unnamed until it is complete, so that
    // a killed export leaves nothing; elsewhere it is named beside the target.
#ifdef __linux__
    constexpr size_t entriesDuring = 1;
#else
    constexpr size_t entriesDuring = 2;
#endif
    const std::vector<std::string> during = filesIn(folder_);
    ASSERT_EQ(during.size(), entriesDuring);
    EXPECT_NE(std::find(during.begin(), during.end(), "11students.json"), during.end());
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "old export");

    // a second create starts over and leaves no first temporary behind
    file.create(ExportTarget::resolve(folder_ / "11students.json"));
    EXPECT_EQ(filesIn(folder_).size(), entriesDuring);

    file.write("new");
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "new");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, FailedExportLeavesOldFileAndNoTemporary) {
    writeBytes(folder_ / "11students.json", "old export");

    {
        ExportFile abandoned;
        abandoned.create(ExportTarget::resolve(folder_ / "11students.json"));
    }
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "old export");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});

    ExportFile discarded;
    discarded.create(ExportTarget::resolve(folder_ / "11students.json"));
    discarded.discard();
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "old export");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
    EXPECT_THROW(discarded.write("new"), Error);
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "old export");
}

TEST_F(ExportFileTest, WriteWithoutCreateOrTwiceIsRefused) {
    ExportFile never;
    expectInOutError([&] { never.write("{}"); }, "The export file was not created");

    ExportFile once;
    once.create(ExportTarget::resolve(folder_ / "11students.json"));
    once.write("first");
    EXPECT_THROW(once.write("second"), Error);
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "first");
}

// The rename is the point of no return: a stop that comes before it keeps
// the previous file and leaves no temporary one; once the file is in place a
// stop changes nothing.
TEST_F(ExportFileTest, StopBeforeTheRenameKeepsThePreviousFileAfterItIsTooLate) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "old export");
    std::stop_source stop;
    ExportFile file;
    file.create(ExportTarget::resolve(target));
    file.append("{}");
    stop.request_stop();
    EXPECT_THROW(file.commit(stop.get_token()), Stopped);
    EXPECT_EQ(readBytes(target), "old export");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});

    std::stop_source late;
    file.create(ExportTarget::resolve(target));
    file.append("{}");
    file.commit(late.get_token());
    late.request_stop();
    EXPECT_EQ(readBytes(target), "{}");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, FailedRenameRemovesTheTemporaryAndLeavesTheTarget) {
    ExportFile file;
    file.create(ExportTarget::resolve(folder_ / "11students.json"));
    // something takes the target's name between create and write
    fs::create_directory(folder_ / "11students.json");
    writeBytes(folder_ / "11students.json" / "keep", "kept");

    EXPECT_THROW(file.write("{}"), Error);

    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
    EXPECT_EQ(readBytes(folder_ / "11students.json" / "keep"), "kept");
}

// Not "Access denied", which the guide explains as a folder without the
// right to write: the file itself, by its full name, and what to do.
TEST_F(ExportFileTest, ReadOnlyTargetIsNamedAsSuchAndStaysAsItWas) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "signed off");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    ExportFile file;
    const std::u8string name = target.u8string();
    expectInOutError([&] { file.create(ExportTarget::resolve(target)); },
                     "The file " + std::string(name.begin(), name.end()) +
                         " is read-only: clear \"Read-only\" in its properties, or delete it, and export again");

    EXPECT_EQ(readBytes(target), "signed off");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, MissingFolderGivesTheSystemsReason) {
    ExportFile file;
    try {
        file.create(ExportTarget::resolve(folder_ / "missing" / "11students.json"));
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind::InOutError);
        EXPECT_NE(std::string(error.what()), "Access denied");
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST_F(ExportFileTest, CyrillicFolderAndNameWork) {
    const fs::path folder = folder_ / fs::path(u8"Експорт атестатів");
    fs::create_directory(folder);

    ExportFile file;
    file.create(ExportTarget::resolve(folder / fs::path(u8"11-Аstudents.json")));
    file.write("{}");

    EXPECT_EQ(file.target(), folder / fs::path(u8"11-Аstudents.json"));
    EXPECT_EQ(readBytes(folder / fs::path(u8"11-Аstudents.json")), "{}");
}

#ifndef _WIN32

TEST_F(ExportFileTest, FileGetsTheUsualPermissions) {
    for (mode_t mask : {mode_t{022}, mode_t{027}}) {
        const mode_t previous = ::umask(mask);
        exportGrade("11", "{}");
        ::umask(previous);

        struct stat status {};
        ASSERT_EQ(::stat((folder_ / "11students.json").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
        fs::remove(folder_ / "11students.json");
    }
}

// A school that keeps the export to itself (0640, group "office") must not
// find it readable by everyone after the next export.
TEST_F(ExportFileTest, ReplacedFileKeepsItsModeAndGroup) {
    const fs::path target = folder_ / "11students.json";
    // Root may hand a file to any group; anyone else only to a group of theirs.
    gid_t otherGroup = ::getegid();
    if (::geteuid() == 0) {
        otherGroup = 4242;
    } else {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != ::getegid())
                otherGroup = groups[i];
    }
    const mode_t previousMask = ::umask(022);
    for (mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0664}}) {
        writeBytes(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), otherGroup), 0);
        exportGrade("11", "{}");

        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(status.st_gid, otherGroup) << std::oct << mode;
        EXPECT_EQ(readBytes(target), "{}");
    }
    ::umask(previousMask);
}

#ifndef _WIN32
// A school that keeps the export in a shared folder and links it into the
// working folder: the link stays, and the file it names gets the export.
TEST_F(ExportFileTest, SymbolicLinkIsWrittenThroughToItsFile) {
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    const fs::path target = folder_ / "11students.json";
    struct Link {
        const char* shape;
        std::function<void()> make;  // links target to shared/real.json, one way or another
    };
    const Link links[] = {
        {"absolute", [&] { fs::create_symlink(shared / "real.json", target); }},
        {"relative", [&] { fs::create_symlink("shared/real.json", target); }},
        {"chain",
         [&] {
             fs::create_symlink("real.json", shared / "middle.json");
             fs::create_symlink("shared/middle.json", target);
         }},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.shape);
        fs::remove(target);
        fs::remove(shared / "middle.json");
        writeBytes(shared / "real.json", "old export");
        link.make();
        ExportFile file;
        file.create(ExportTarget::resolve(folder_ / "11students.json"));
        file.write("{}");

        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
        EXPECT_EQ(readBytes(shared / "real.json"), "{}");
        EXPECT_EQ(file.target(), target);
        std::vector<std::string> expected{"real.json"};
        if (fs::exists(fs::symlink_status(shared / "middle.json")))
            expected.insert(expected.begin(), "middle.json");
        EXPECT_EQ(filesIn(shared), expected) << "no temporary file left beside the real one";
        EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"11students.json", "shared"}));
    }

    // A link to a file not made yet makes it.
    fs::remove(target);
    fs::remove(shared / "real.json");
    fs::create_symlink(shared / "first.json", target);
    exportGrade("11", "{}");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
    EXPECT_EQ(readBytes(shared / "first.json"), "{}");
}

// Whatever takes the name between create() and the rename is not replaced
// either: the rename would put the file in a device's or a pipe's place.
TEST_F(ExportFileTest, WhatTakesTheNameBeforeTheRenameStaysAsItIs) {
    const fs::path target = folder_ / "11students.json";
    const fs::path elsewhere = folder_ / "things" / "fz";
    fs::create_directory(folder_ / "things");
    struct Case {
        const char* what;
        const fs::path& made;  // the name itself, or where a link from it leads
        std::string said;
    };
    const std::string name = pathtext::toUtf8(target);
    const Case cases[] = {
        {"pipe", target, "The export file " + name + " is a named pipe (FIFO), not a plain file: remove or rename it, or export to another folder"},
        {"link to a pipe", elsewhere,
         "The export file " + name + " is a link to a named pipe (FIFO) (" + pathtext::toUtf8(elsewhere) +
             "), not to a plain file: remove the link, or export to another folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportFile file;
        file.create(ExportTarget::resolve(target));
        ASSERT_EQ(::mkfifo(c.made.c_str(), 0600), 0);
        if (c.made != target)
            fs::create_symlink(c.made, target);
        expectInOutError([&] { file.write("{}"); }, c.said);
        EXPECT_EQ(fs::symlink_status(c.made).type(), fs::file_type::fifo);
        EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"11students.json", "things"}));
        EXPECT_EQ(filesIn(folder_ / "things"), c.made == target ? std::vector<std::string>{}
                                                                : std::vector<std::string>{"fz"});
        fs::remove(target);
        fs::remove(elsewhere);
    }
}

// A link that leads round in a circle is reported with the system's words,
// and the links stay as they were.
TEST_F(ExportFileTest, LinkLoopIsRefusedAndLeftAsItIs) {
    const fs::path target = folder_ / "11students.json";
    fs::create_symlink("other.json", target);
    fs::create_symlink("11students.json", folder_ / "other.json");
    ExportFile file;
    expectInOutError([&] { file.create(ExportTarget::resolve(folder_ / "11students.json")); },
                     std::generic_category().message(ELOOP));
    EXPECT_EQ(fs::read_symlink(target), "other.json");
    EXPECT_EQ(filesIn(folder_), (std::vector<std::string>{"11students.json", "other.json"}));
}
#endif

#ifdef __linux__
// An export killed halfway (SIGKILL, a power cut) must not leave a
// ".11students.json.XXXXXXXX" behind: until it is complete the file has no name.
TEST_F(ExportFileTest, KilledExportLeavesNothingBehind) {
    writeBytes(folder_ / "11students.json", "old export");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ExportFile file;
        file.create(ExportTarget::resolve(folder_ / "11students.json"));
        file.append(std::string(100000, 'x'));
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "old export");
}

// The last steps of the writer fail as they do on a full disk or a network
// file system, where fsync and close are the first to hear of a lost write.
// The test program puts its own write, fsync and close in front of the C
// library's; they fail once, for the export file only, while armed.
namespace interposed {
enum class Call { None, Write, Fsync, Close };
Call failing = Call::None;
int failWith = 0;

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

bool failsNow(Call call, int fd) {
    if (failing != call || fd <= 2)
        return false;
    failing = Call::None;
    return true;
}

// A file system without unnamed files (or a kernel before 3.11) refuses
// O_TMPFILE; while this is set, every such open is refused as there.
bool noUnnamedFiles = false;
}  // namespace interposed

}  // namespace
}  // namespace talviron::exporter

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    using namespace talviron::exporter::interposed;
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (failsNow(Call::Write, fd)) {
        if (failWith == 0)
            return 0;
        errno = failWith;
        return -1;
    }
    return real(fd, data, size);
}

extern "C" int fsync(int fd) {
    using namespace talviron::exporter::interposed;
    static const auto real = next<int (*)(int)>("fsync");
    if (failsNow(Call::Fsync, fd)) {
        errno = failWith;
        return -1;
    }
    return real(fd);
}

extern "C" int open(const char* path, int flags, ...) {
    using namespace talviron::exporter::interposed;
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(path, flags, mode);
}

// Like Linux: the descriptor is gone even when close reports an error.
extern "C" int close(int fd) {
    using namespace talviron::exporter::interposed;
    static const auto real = next<int (*)(int)>("close");
    const bool fail = failsNow(Call::Close, fd);
    const int result = real(fd);
    if (fail) {
        errno = failWith;
        return -1;
    }
    return result;
}

namespace talviron::exporter {
namespace {

struct WriterFault {
    interposed::Call call;
    int error;
    std::string message;
    friend void PrintTo(const WriterFault& f, std::ostream* os) {
        static const char* const calls[] = {"none", "write", "fsync", "close"};
        *os << calls[static_cast<int>(f.call)] << " errno " << f.error;
    }
};

class WriterFaults : public ExportFileTest, public ::testing::WithParamInterface<WriterFault> {};

TEST_P(WriterFaults, KeepThePreviousFileAndLeaveNoTemporary) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "good export");
    ExportFile file;
    file.create(ExportTarget::resolve(folder_ / "11students.json"));
    interposed::failing = GetParam().call;
    interposed::failWith = GetParam().error;
    expectInOutError([&] { file.write("{\"11-А\":{}}"); }, GetParam().message);
    EXPECT_EQ(interposed::failing, interposed::Call::None) << "the armed call never came";
    interposed::failing = interposed::Call::None;

    EXPECT_EQ(readBytes(target), "good export");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

// Where unnamed files are refused, the temporary file is named beside the
// target from the start, and still goes when the export fails.
TEST_F(ExportFileTest, WithoutUnnamedFilesTheTemporaryIsNamedAndStillRemoved) {
    writeBytes(folder_ / "11students.json", "old export");
    interposed::noUnnamedFiles = true;
    {
        ExportFile abandoned;
        abandoned.create(ExportTarget::resolve(folder_ / "11students.json"));
        EXPECT_EQ(filesIn(folder_).size(), 2u);
    }
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
    {
        ExportFile file;
        file.create(ExportTarget::resolve(folder_ / "11students.json"));
        interposed::failing = interposed::Call::Fsync;
        interposed::failWith = EIO;
        EXPECT_THROW(file.write("new"), Error);
        interposed::failing = interposed::Call::None;
    }
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
    exportGrade("11", "new");
    interposed::noUnnamedFiles = false;
    EXPECT_EQ(readBytes(folder_ / "11students.json"), "new");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WriterFaults,
    ::testing::Values(WriterFault{interposed::Call::Write, 0, "Disk Full"},
                    WriterFault{interposed::Call::Write, EDQUOT, "Disk Full"},
                    WriterFault{interposed::Call::Fsync, ENOSPC, "Disk Full"},
                    WriterFault{interposed::Call::Fsync, EIO, std::generic_category().message(EIO)},
                    WriterFault{interposed::Call::Close, EIO, std::generic_category().message(EIO)},
                    WriterFault{interposed::Call::Close, ENOSPC, "Disk Full"}));
#endif

// Root writes into any folder, so as root the attempt runs in a child that
// has given up root first.
TEST_F(ExportFileTest, FolderWithoutWritePermissionIsAccessDenied) {
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    constexpr int cannotDropRoot = 77;
    constexpr int wrongOutcome = 1;

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(cannotDropRoot);
        try {
            ExportFile file;
            file.create(ExportTarget::resolve(folder_ / "11students.json"));
        } catch (const Error& error) {
            ::_exit(error.kind() == kind::InOutError && std::string(error.what()) == "Access denied" ? 0
                                                                                                      : wrongOutcome);
        } catch (...) {
        }
        ::_exit(wrongOutcome);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannotDropRoot)
        GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the export did not fail with \"Access denied\"";
    EXPECT_TRUE(filesIn(folder_).empty());
}

#else

// Virus scanners, sync clients and editors hold a file open, sharing reading
// and writing but not deletion; Windows then refuses to replace it until
// they let go.
class HeldTarget {
public:
    explicit HeldTarget(const fs::path& target)
        : handle_(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldTarget() { release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// The export has written its file and waits for the holder: its finished
// temporary file lies beside the target.
bool waitingToReplace(const fs::path& folder) {
    for (const auto& name : filesIn(folder))
        if (name.rfind(".11students.json.", 0) == 0)
            return true;
    return false;
}

template <typename Condition>
bool eventually(Condition&& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(ExportFileTest, TargetHeldForAMomentIsWaitedOut) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "being scanned");
    HeldTarget scanner(target);
    ASSERT_TRUE(scanner.held());

    std::thread letGo([&] {
        if (eventually([&] { return waitingToReplace(folder_); }))
            scanner.release();
    });
    exportGrade("11", "{}");
    letGo.join();

    EXPECT_EQ(readBytes(target), "{}");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, TargetHeldForGoodFailsNamingItAndStaysAsItWas) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "being read");
    HeldTarget editor(target);
    ASSERT_TRUE(editor.held());

    const auto start = std::chrono::steady_clock::now();
    ExportFile file;
    try {
        file.create(ExportTarget::resolve(folder_ / "11students.json"));
        file.write("{}");
        ADD_FAILURE() << "replaced a file that another program holds open";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind::InOutError);
        const std::u8string name = target.u8string();
        EXPECT_EQ(std::string(error.what()), "Another program holds the file " + std::string(name.begin(), name.end()) +
                                                 " open: tried for 10 s to replace it; the previous file is as it was");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    editor.release();

    EXPECT_EQ(readBytes(target), "being read");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

TEST_F(ExportFileTest, StopWhileWaitingForAHeldTargetEndsTheWaitAtOnce) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "being read");
    HeldTarget editor(target);
    ASSERT_TRUE(editor.held());

    std::stop_source stop;
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
        if (eventually([&] { return waitingToReplace(folder_); })) {
            stoppedAt = std::chrono::steady_clock::now();
            stop.request_stop();
        }
    });
    ExportFile file;
    file.create(ExportTarget::resolve(folder_ / "11students.json"));
    file.append("{}");
    EXPECT_THROW(file.commit(stop.get_token()), Stopped);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_LT(ended - stoppedAt, std::chrono::seconds(2));
    editor.release();

    EXPECT_EQ(readBytes(target), "being read");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"11students.json"});
}

// A school that hid the file, or marked it for its backup, finds it so after
// the next export.
TEST_F(ExportFileTest, ReplacedFileKeepsItsAttributes) {
    const fs::path target = folder_ / "11students.json";
    writeBytes(target, "old");
    const DWORD given = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), given));

    exportGrade("11", "{}");

    EXPECT_EQ(readBytes(target), "{}");
    EXPECT_EQ(GetFileAttributesW(target.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), given);
}

#endif

// Texts a user may type as a grade, and whether they would make a plain file
// name on every system.
struct GradeCase {
    std::string grade;
    bool plainName;
};

void PrintTo(const GradeCase& c, std::ostream* os) {
    *os << (c.plainName ? "plain name \"" : "no plain name \"");
    const bool validUtf8 = utf8::isValid(c.grade);
    for (unsigned char ch : c.grade) {
        if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && !validUtf8))
            *os << "\\x" << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int(ch) << std::dec;
        else
            *os << ch;
    }
    *os << '"';
}

// A grade is parsed once, and its file name cannot fail after that: every
// text that would make no plain name is refused by the parse itself, and a
// grade that is parsed names exactly its file.
class GradeFileNames : public ::testing::TestWithParam<GradeCase> {};

TEST_P(GradeFileNames, OnlyPlainNamesOnEverySystem) {
    const std::string& text = GetParam().grade;
    try {
        const Grade grade = Grade::parse(text);
        EXPECT_TRUE(GetParam().plainName) << "parsed";
        EXPECT_EQ(grade.fileName(), text + "students.json");
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind::ConvertError);
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("The grade \"" + PrintableText(text) + "\" ", 0), 0u) << message;
    }
}

// The message goes to a C string and a UTF-8 window: no NUL, no stray byte.
TEST(GradeFileName, RefusalShowsTheGradeReadably) {
    const auto refused = [](const std::string& text, const std::string& message) {
        try {
            Grade::parse(text);
            ADD_FAILURE() << "parsed";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), message + ". Type the grade as a plain number, such as 11 or 9.");
        }
    };
    refused("11/А", "The grade \"11/А\" has characters other than the digits 0 to 9");
    refused(std::string("11\0\t", 4), "The grade \"11\\x00\\x09\" has blanks before or after it");
    refused("А:\xFF", "The grade \"\\xD0\\x90:\\xFF\" has characters other than the digits 0 to 9");
}

std::vector<GradeCase> gradeCases() {
    return {
        GradeCase{"11", true}, GradeCase{"9", true}, GradeCase{"", true}, GradeCase{"11-А", true},
        GradeCase{"Одинадцятий клас", true}, GradeCase{".", true}, GradeCase{"CON", true},
        GradeCase{"COM10.", true}, GradeCase{"CONSOLE.", true}, GradeCase{"x.CON.", true},
        GradeCase{"a/b", false}, GradeCase{"/", false}, GradeCase{"a\\b", false}, GradeCase{"..", false},
        GradeCase{"1..1", false}, GradeCase{"11:", false}, GradeCase{"C:11", false}, GradeCase{"1\t1", false},
        GradeCase{"11\n", false}, GradeCase{std::string("11\0", 3), false}, GradeCase{"\x1f", false},
        GradeCase{"\x7f", false}, GradeCase{"<11>", false}, GradeCase{"1\"1", false}, GradeCase{"1|1", false},
        GradeCase{"11?", false}, GradeCase{"11*", false},
        // the name before its first dot would be a Windows device
        GradeCase{"CON.", false}, GradeCase{"con.", false}, GradeCase{"Nul.", false}, GradeCase{"PRN.", false},
        GradeCase{"AUX.x", false}, GradeCase{"COM1.", false}, GradeCase{"lpt9.", false},
        GradeCase{"CON .", false}, GradeCase{"COM\xC2\xB9.", false},
        // not UTF-8: no system could be trusted to spell it
        GradeCase{"11\xD0", false}, GradeCase{"\xFF", false},
        // Windows drops trailing dots and spaces from a name; here they are
        // followed by "students.json" and must stay
        GradeCase{"11 ", true}, GradeCase{"11.", true}, GradeCase{"11-Б. ", true}, GradeCase{" 11", true},
        GradeCase{"Ї’ґ №1", true}};
}

INSTANTIATE_TEST_SUITE_P(Grades, GradeFileNames, ::testing::ValuesIn(gradeCases()));

// The rule above must hold where it matters: the file on disk carries exactly
// the name, and a refused grade leaves the folder untouched.
class GradeFiles : public ExportFileTest, public ::testing::WithParamInterface<GradeCase> {};

TEST_P(GradeFiles, AcceptedGradeMakesExactlyThatFileRefusedGradeNone) {
    const GradeCase& c = GetParam();
    ExportFile file;
    std::optional<ExportInputs> inputs;
    try {
        inputs.emplace(ExportInputs{.grade = Grade::parse(c.grade), .firstNumber = 0, .seriya = "", .folder = folder_});
    } catch (const Error&) {
        EXPECT_TRUE(fs::is_empty(folder_));
        return;
    }
    file.create(ExportTarget::resolve(inputs->target()));
    file.write("{}");
    const std::string name = c.grade + "students.json";
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{name});
    EXPECT_EQ(readBytes(folder_ / fs::path(std::u8string(name.begin(), name.end()))), "{}");
}

INSTANTIATE_TEST_SUITE_P(Grades, GradeFiles, ::testing::ValuesIn(gradeCases()));

}  // namespace
}  // namespace talviron::exporter
