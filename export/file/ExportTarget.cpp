/*
 * Follows a name's links one by one, then spells the resulting place as one absolute path; lookup
 * errors do not throw but leave a less resolved path.
 */
#include "export/file/ExportTarget.h"

#include <system_error>

namespace talviron::exporter {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one name.
constexpr int MaxLinks = 40;

fs::path followLinks(const fs::path& name) {
    fs::path place = name;
    for (int followed = 0;; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(place, error)))
            return place;
        // Forty links still resolve; a forty-first gives the name back unfollowed.
        if (followed == MaxLinks)
            return name;
        const fs::path next = fs::read_symlink(place, error);
        if (error)
            return name;
        // A relative link counts from its own folder: /a/x to b/y gives /a/b/y.
        place = next.is_absolute() ? next : place.parent_path() / next;
    }
}

}  // namespace

ExportTarget ExportTarget::resolve(fs::path name) {
    ExportTarget target;
    target.name = std::move(name);
    target.place = followLinks(target.name);
    std::error_code error;
    target.full = fs::weakly_canonical(fs::absolute(target.place, error), error);
    // On error weakly_canonical returns an empty path.
    if (target.full.empty())
        target.full = target.place;
    target.full = target.full.lexically_normal();
    return target;
}

}  // namespace talviron::exporter
