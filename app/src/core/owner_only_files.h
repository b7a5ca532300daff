#pragma once
// Files and folders only their owner may open: 0600 files in 0700 folders where the platform has permission
// bits. On Windows the bits only set the read-only attribute, and the application's folders lie in the
// member's own profile. Qt-free, so that the platform units of the session store use it too.
#include <filesystem>

namespace qv {

// Each throws std::system_error.
void restrictFolderToOwner(const std::filesystem::path& folder);
void restrictFileToOwner(const std::filesystem::path& file);
// Creates `folder` and the parents it lacks, each owner-only, and makes `folder` owner-only if it existed.
void makeOwnerOnlyFolder(const std::filesystem::path& folder);

} // namespace qv
