#include "core/owner_only_files.h"

#include <system_error>
#include <vector>

namespace qv {

namespace {

void setPermissions(const std::filesystem::path& path, std::filesystem::perms perms)
{
    std::error_code error;
    std::filesystem::permissions(path, perms, std::filesystem::perm_options::replace, error);
    if (error)
        throw std::system_error(error);
}

} // namespace

void restrictFolderToOwner(const std::filesystem::path& folder)
{
    setPermissions(folder, std::filesystem::perms::owner_all);
}

void restrictFileToOwner(const std::filesystem::path& file)
{
    setPermissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void makeOwnerOnlyFolder(const std::filesystem::path& folder)
{
    // The levels that do not exist yet, outermost first.
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    std::filesystem::path target = folder.lexically_normal();
    if (!target.has_filename())
        target = target.parent_path(); // "a/b/" names "a/b"
    for (std::filesystem::path level = target; !level.empty(); level = level.parent_path()) {
        if (std::filesystem::exists(level, error))
            break;
        missing.insert(missing.begin(), level);
        if (level == level.parent_path())
            break;
    }
    for (const std::filesystem::path& level : missing) {
        if (!std::filesystem::create_directory(level, error) && error)
            throw std::system_error(error);
        restrictFolderToOwner(level);
    }
    if (!std::filesystem::is_directory(target, error))
        throw std::system_error(error ? error : std::make_error_code(std::errc::not_a_directory));
    restrictFolderToOwner(target);
}

} // namespace qv
