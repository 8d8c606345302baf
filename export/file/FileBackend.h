#pragma once

// What the export file needs from the operating system. One back-end per
// system implements it (FileBackendPosix.cpp, FileBackendWindows.cpp); CMake
// builds the one that fits. Everything here throws EInOutError with the
// program's usual messages: "Access denied", "Disk Full", the file that is
// read-only, or the system's own text for any other cause.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace talviron::exporter::backend {

// An open temporary file in the target's folder; each back-end defines it.
struct NativeFile;

// Closes the file and removes it, whatever it was given or not given yet.
struct NativeFileCloser {
    void operator()(NativeFile* file) const noexcept;
};
using NativeFilePtr = std::unique_ptr<NativeFile, NativeFileCloser>;

// Creates the temporary file that will replace target, empty and open for
// writing. Refuses first when target is a folder or marked read-only. Where
// the system can, the file has no name until finish(), so a killed export
// leaves nothing behind; it takes the previous file's permissions.
NativeFilePtr createTemporary(const std::filesystem::path& target);

// What lies under a name, its links followed. The export replaces nothing
// but a plain file: the rename would put its file in the place of a device,
// a pipe or a socket, and writing through a link to one would change what
// the link leads to.
enum class Found { Nothing, PlainFile, ReadOnlyFile, Folder, CharacterDevice, BlockDevice, Pipe, Socket, Other };

// Throws the system's error when the name cannot be looked at (a loop of
// links, a folder on the way that may not be searched). Where the system
// itself follows a link (a junction on Windows), `leadsTo` gets where it
// leads, when that can be told.
Found whatIsAt(const std::filesystem::path& place, std::filesystem::path& leadsTo);

// Writes all the bytes, unbuffered.
void writeAll(NativeFile& file, const char* data, std::size_t size);

// Brings the bytes to disk, gives the file a temporary name beside the
// target if it has none yet, and closes it. Returns that name; on failure
// nothing of the file is left.
std::filesystem::path finish(NativeFilePtr file);

// Renames the finished temporary file over the target, in one step, keeping
// the previous file's attributes where the system can. Returns false, having
// changed nothing, when another program holds the target open in a way that
// forbids that for the moment (on Windows a virus scanner or a sync client
// does); throws on any other failure.
bool replace(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Runs wait() (the pause before replace() tries again) so that the finished
// temporary file goes away should the program be killed meanwhile, or wait()
// throw; where the system cannot, the file stays and the caller removes it.
void waitToReplace(const std::filesystem::path& temporary, const std::function<void()>& wait);

// Best effort: makes the rename itself survive a power cut.
void syncFolder(const std::filesystem::path& folder) noexcept;

// A fresh name in the target's folder for the temporary file: a leading dot
// hides it from listings, and a random tail keeps it from passing for an
// export file. Same folder, so the final rename stays on one file system.
std::filesystem::path temporaryName(const std::filesystem::path& target);

// The refusal of a previous file marked read-only. It is no folder's fault,
// so it is not "Access denied", and the user needs to know which file.
std::string readOnlyMessage(const std::filesystem::path& target);

}  // namespace talviron::exporter::backend
