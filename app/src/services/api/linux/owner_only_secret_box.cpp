/*
 * Provides the Linux secret box for sessions through a factory: seal and open pass text through
 * unchanged, while the restrict calls hand each path to the shared owner-only helpers.
 */
#include "services/api/session_secret_box.h"

#include "core/owner_only_files.h"

namespace {

// Linux keeps the content as it is and relies on owner-only permissions.
class OwnerOnlySecretBox final : public SessionSecretBox
{
public:
    std::string seal(const std::string& plain) override { return plain; }

    std::optional<std::string> open(const std::string& stored, bool& wasSealed) override
    {
        // Set on each call, so stored text is never reported as unsealed.
        wasSealed = true;
        return stored;
    }

    bool sealsContent() const override { return false; }

    void restrictFolder(const std::string& path) override { qv::restrictFolderToOwner(path); }
    void restrictFile(const std::string& path) override { qv::restrictFileToOwner(path); }
};

}  // namespace

std::unique_ptr<SessionSecretBox> makePlatformSecretBox()
{
    return std::make_unique<OwnerOnlySecretBox>();
}
