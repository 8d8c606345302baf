/*
 * Fills a temporary file beside the target and puts it over the target only when it is complete.
 * The calls run create, append as often as needed, then commit; write does the last two in one.
 * open_ holds the file while it is being filled and finished_ its path from then until the
 * replacement, so discard can clean up at either stage.
 */
#include "export/ExportFile.h"

#include "export/StopSwitch.h"

#include "db/Errors.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace backend {

// Plain char paths are read in the ANSI code page on Windows; char8_t is taken as UTF-8
// everywhere.
fs::path pathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

fs::path temporaryName(const fs::path& target) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Some C++ runtimes give a fixed random_device sequence; the clock keeps
    // two runs from trying the same names. Collisions are retried anyway.
    thread_local std::mt19937_64 generator(
        std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Both bounds are inclusive and sizeof counts the closing zero: 63 - 2 = 61, the index of '9'.
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = letters[pick(generator)];
    // 11students.json becomes .11students.json. plus eight random characters, in the same folder.
    fs::path name = target.filename();
    name = fs::path(u8".") += name;
    name += u8".";
    name += suffix;
    return target.parent_path() / name;
}

}  // namespace backend

ExportFile::ExportFile() = default;

ExportFile::~ExportFile() { discard(); }

void ExportFile::create(const fs::path& folder, const std::string& gradeText) {
    discard();
    target_ = folder / backend::pathFromUtf8(ExportFileName(gradeText));
    open_ = backend::createTemporary(target_);
}

void ExportFile::append(const char* data, std::size_t size) {
    if (!open_)
        throw Error(kind::InOutError, "The export file was not created");
    try {
        backend::writeAll(*open_, data, size);
    } catch (...) {
        // With open_ reset, a later commit throws instead of putting a truncated file in place.
        discard();
        throw;
    }
}

void ExportFile::commit(StopSwitch* stopSwitch) {
    if (!open_)
        throw Error(kind::InOutError, "The export file was not created");
    try {
        finished_ = backend::finish(std::move(open_));
        if (stopSwitch != nullptr)
            stopSwitch->place([&] { backend::replace(finished_, target_); });
        else
            backend::replace(finished_, target_);
    } catch (...) {
        discard();
        throw;
    }
    // Otherwise the next discard, at the latest the destructor's, would try to remove the old
    // temporary path.
    finished_.clear();
    backend::syncFolder(target_.parent_path());
}

void ExportFile::write(const std::string& document) {
    append(document);
    commit();
}

// Runs inside catch blocks, so a failed removal must not displace the error being rethrown.
void ExportFile::discard() noexcept {
    open_.reset();
    if (!finished_.empty()) {
        std::error_code ignored;
        fs::remove(finished_, ignored);
        finished_.clear();
    }
}

}  // namespace talviron::exporter
