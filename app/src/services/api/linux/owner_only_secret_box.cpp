#include "services/api/session_secret_box.h"

#include <filesystem>
#include <system_error>

namespace {

// Linux keeps the content as it is and relies on owner-only permissions.
class OwnerOnlySecretBox final : public SessionSecretBox
{
public:
    std::string seal(const std::string& plain) override { return plain; }

    std::optional<std::string> open(const std::string& stored, bool& wasSealed) override
    {
        wasSealed = true;
        return stored;
    }

    bool sealsContent() const override { return false; }

    void restrictFolder(const std::string& path) override
    {
        std::error_code error;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
        if (error)
            throw std::system_error(error);
    }

    void restrictFile(const std::string& path) override
    {
        std::error_code error;
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, error);
        if (error)
            throw std::system_error(error);
    }
};

}  // namespace

std::unique_ptr<SessionSecretBox> makePlatformSecretBox()
{
    return std::make_unique<OwnerOnlySecretBox>();
}
