#include "export/file/ExportFile.h"

#include "failure/Failure.h"
#include "failure/Stop.h"
#include "text/PathText.h"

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

std::string readOnlyMessage(const fs::path& target) {
    return "The file " + pathtext::toUtf8(target) +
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
    return "Another program holds the file " + pathtext::toUtf8(target) + " open: tried for " +
           std::to_string(HeldFileWait.count() / 1000) + " s to replace it; the previous file is as it was";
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

}  // namespace

ExportFile::ExportFile() = default;

// What lies under the place the target's links lead to, as the refusal
// create() throws; nothing when the export may go on.
void ExportFile::refuseUnusable(const ExportTarget& target) {
    using backend::Found;
    const fs::path& place = target.place;
    fs::path leadsTo = place == target.name ? fs::path() : place;
    const Found found = backend::whatIsAt(place, leadsTo);
    if (found == Found::Nothing || found == Found::PlainFile)
        return;
    if (found == Found::ReadOnlyFile)
        throw Error(kind::InOutError, backend::readOnlyMessage(place));
    const std::string name = pathtext::toUtf8(target.name);
    if (leadsTo.empty())
        throw Error(kind::InOutError, "The export file " + name + " is " + whatItIs(found) +
                                          ", not a plain file: remove or rename it, or export to another folder");
    throw Error(kind::InOutError, "The export file " + name + " is a link to " + whatItIs(found) + " (" +
                                      pathtext::toUtf8(leadsTo) +
                                      "), not to a plain file: remove the link, or export to another folder");
}

ExportFile::~ExportFile() { discard(); }

void ExportFile::create(const ExportTarget& target) {
    discard();
    target_ = target;
    refuseUnusable(target_);
    open_ = backend::createTemporary(target_.place);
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

void ExportFile::finish() {
    if (!open_)
        throw Error(kind::InOutError, "The export file was not created");
    try {
        finished_ = backend::finish(std::move(open_));
    } catch (...) {
        discard();
        throw;
    }
}

void ExportFile::commit(std::stop_token stop) {
    if (open_)
        finish();
    if (finished_.empty())
        throw Error(kind::InOutError, "The export file was not created");
    try {
        putInPlace(stop);
    } catch (...) {
        discard();
        throw;
    }
    finished_.clear();
    backend::syncFolder(target_.place.parent_path());
}

// The stop is looked at right before each attempt, and a stop that comes
// while we wait between two ends the wait at once. One that comes during an
// attempt does not undo it: the caller learns from the outcome (the file in
// place, or Stopped with the previous file as it was) which it was.
void ExportFile::putInPlace(const std::stop_token& stop) {
    // Once more right before the rename, from the name afresh: whatever
    // took it meanwhile, or a link that leads elsewhere now, is not
    // replaced either.
    const auto attempt = [&] {
        refuseUnusable(ExportTarget::resolve(target_.name));
        return backend::replace(finished_, target_.place);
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
            throw Error(kind::InOutError, heldMessage(target_.name));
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
