#include "export/file/ExportFile.h"

#include "failure/Failure.h"
#include "failure/Stop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace backend {

fs::path pathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8FromPath(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::string readOnlyMessage(const fs::path& target) {
    return "The file " + utf8FromPath(target) +
           " is read-only: clear \"Read-only\" in its properties, or delete it, and export again";
}

fs::path temporaryName(const fs::path& target) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Some C++ runtimes give a fixed random_device sequence; the clock keeps
    // two runs from trying the same names. Collisions are retried anyway.
    thread_local std::mt19937_64 generator(
        std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = letters[pick(generator)];
    fs::path name = target.filename();
    name = fs::path(u8".") += name;
    name += u8".";
    name += suffix;
    return target.parent_path() / name;
}

}  // namespace backend

namespace {

// Virus scanners and sync clients open a fresh or replaced file for a moment,
// and on Windows such a handle blocks the replace until it closes. Tools
// that write files there retry for the same reason; ten seconds outlasts a
// scan, yet a scheduled export does not hang on an editor left open.
constexpr std::chrono::milliseconds HeldFileWait{10000};
constexpr std::chrono::milliseconds FirstPause{20};
constexpr std::chrono::milliseconds LongestPause{1000};

std::string heldMessage(const fs::path& target) {
    return "Another program holds the file " + backend::utf8FromPath(target) + " open: tried for " +
           std::to_string(HeldFileWait.count() / 1000) + " s to replace it; the previous file is as it was";
}

// As many links as the system itself follows in one name.
constexpr int MaxLinks = 40;

// Where the bytes go. A name that is a symbolic link is written through to
// the file the link names, as Qt's own safe-save does: the link stays a link,
// and whatever else reads that file sees the new export. A link to a missing
// file makes that file. A loop, or a chain longer than the system would
// follow, is left to the system, which refuses to open it: unlike Qt's
// safe-save, such a link is reported, not replaced by a plain file.
fs::path followLinks(const fs::path& name) {
    fs::path place = name;
    for (int followed = 0;; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(place, error)))
            return place;
        if (followed == MaxLinks)
            return name;
        const fs::path next = fs::read_symlink(place, error);
        if (error)
            return name;
        place = next.is_absolute() ? next : place.parent_path() / next;
    }
}

std::string whatItIs(backend::Found found) {
    using backend::Found;
    switch (found) {
    case Found::Folder: return "a folder";
    case Found::CharacterDevice: return "a character device";
    case Found::BlockDevice: return "a block device";
    case Found::Pipe: return "a named pipe (FIFO)";
    case Found::Socket: return "a socket";
    default: return "something other than a file";
    }
}

// What lies under place, which target's links lead to, as the refusal
// create() throws; nothing when the export may go on.
void refuseUnusablePlace(const fs::path& target, const fs::path& place) {
    using backend::Found;
    fs::path leadsTo = place == target ? fs::path() : place;
    const Found found = backend::whatIsAt(place, leadsTo);
    if (found == Found::Nothing || found == Found::PlainFile)
        return;
    if (found == Found::ReadOnlyFile)
        throw Error(kind::InOutError, backend::readOnlyMessage(place));
    const std::string name = backend::utf8FromPath(target);
    if (leadsTo.empty())
        throw Error(kind::InOutError, "The export file " + name + " is " + whatItIs(found) +
                                          ", not a plain file: remove or rename it, or export to another folder");
    throw Error(kind::InOutError, "The export file " + name + " is a link to " + whatItIs(found) + " (" +
                                      backend::utf8FromPath(leadsTo) +
                                      "), not to a plain file: remove the link, or export to another folder");
}

}  // namespace

ExportFile::ExportFile() = default;

void ExportFile::refuseUnusable(const fs::path& target) { refuseUnusablePlace(target, followLinks(target)); }

ExportFile::~ExportFile() { discard(); }

void ExportFile::create(const fs::path& target) {
    discard();
    target_ = target;
    place_ = followLinks(target_);
    refuseUnusablePlace(target_, place_);
    open_ = backend::createTemporary(place_);
}

void ExportFile::append(const char* data, std::size_t size) {
    if (!open_)
        throw Error(kind::InOutError, "The export file was not created");
    try {
        backend::writeAll(*open_, data, size);
    } catch (...) {
        discard();
        throw;
    }
}

void ExportFile::commit(std::stop_token stop) {
    if (!open_)
        throw Error(kind::InOutError, "The export file was not created");
    try {
        finished_ = backend::finish(std::move(open_));
        putInPlace(stop);
    } catch (...) {
        discard();
        throw;
    }
    finished_.clear();
    backend::syncFolder(place_.parent_path());
}

// The stop is looked at right before each attempt, and a stop that comes
// while we wait between two ends the wait at once. One that comes during an
// attempt does not undo it: the caller learns from the outcome (the file in
// place, or Stopped with the previous file as it was) which it was.
void ExportFile::putInPlace(const std::stop_token& stop) {
    // Once more right before the rename: whatever took the name meanwhile
    // is not replaced either.
    const auto attempt = [&] {
        refuseUnusable(target_);
        return backend::replace(finished_, place_);
    };
    const auto start = std::chrono::steady_clock::now();
    auto pause = FirstPause;
    std::mutex pausing;
    std::condition_variable_any woken;
    for (;;) {
        throwIfStopped(stop);
        if (attempt())
            break;
        if (std::chrono::steady_clock::now() - start >= HeldFileWait)
            throw Error(kind::InOutError, heldMessage(target_));
        backend::waitToReplace(finished_, [&] {
            std::unique_lock lock(pausing);
            woken.wait_for(lock, stop, pause, [] { return false; });
            throwIfStopped(stop);
        });
        pause = std::min(pause * 2, LongestPause);
    }
}

void ExportFile::write(const std::string& document) {
    append(document);
    commit();
}

void ExportFile::discard() noexcept {
    open_.reset();
    if (!finished_.empty()) {
        std::error_code ignored;
        fs::remove(finished_, ignored);
        finished_.clear();
    }
}

}  // namespace talviron::exporter
