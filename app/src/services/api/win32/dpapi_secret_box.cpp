#include "services/api/session_secret_box.h"

#include <windows.h>
#include <dpapi.h>

#include <stdexcept>

namespace {

// Sealed content starts with this mark, so a store written before the protection (plain JSON) is told
// apart and rewritten sealed.
constexpr char sealMark[] = "QVDPAPI1:";
constexpr size_t sealMarkLength = sizeof(sealMark) - 1;

// Windows seals the content for the signed-in user of the machine (DPAPI, current user); the files sit
// in the user's own application-data folder, whose access list already excludes other users.
class DpapiSecretBox final : public SessionSecretBox
{
public:
    std::string seal(const std::string& plain) override
    {
        DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"quorvane-session", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw std::runtime_error("session content could not be sealed");
        std::string sealed(sealMark, sealMarkLength);
        sealed.append(reinterpret_cast<const char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return sealed;
    }

    std::optional<std::string> open(const std::string& stored, bool& wasSealed) override
    {
        if (stored.compare(0, sealMarkLength, sealMark) != 0) {
            wasSealed = false;
            return stored;
        }
        wasSealed = true;
        const std::string blob = stored.substr(sealMarkLength);
        DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }

    bool sealsContent() const override { return true; }
    void restrictFolder(const std::string&) override {}
    void restrictFile(const std::string&) override {}
};

}  // namespace

std::unique_ptr<SessionSecretBox> makePlatformSecretBox()
{
    return std::make_unique<DpapiSecretBox>();
}
