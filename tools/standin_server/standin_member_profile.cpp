// A member's profile as the profile dialog asks for it: the public fields of the account (never the e-mail),
// and, scoped to a server, only when both the asker and the member belong to that server, with the member's
// function there.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

const QString kProfileUnavailable = QStringLiteral("Le profil demandé est indisponible.");

} // namespace

void StandinService::actionProfile(ActionContext& ctx)
{
    const qint64 profileId = requireInt(ctx.body, "profile_id");
    if (profileId < 1 || !_db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {profileId}))
        throw ApiError{404, kProfileUnavailable};
    Json profile = userJson(profileId, false);
    profile["user_id"] = profileId;
    profile["global_username"] = profile["username"];
    if (const std::optional<qint64> serverId = optionalInt(ctx.body, "server_id"); serverId && *serverId > 0) {
        const QString sql = QStringLiteral("SELECT role FROM server_members WHERE server_id = ? AND user_id = ?");
        const auto asker = _db->one(sql, {*serverId, ctx.session->userId});
        const auto member = _db->one(sql, {*serverId, profileId});
        if (!asker || !member)
            throw ApiError{404, kProfileUnavailable};
        profile["server_id"] = *serverId;
        profile["server_function"] = toStd(member->value(0).toString());
    }
    ctx.reply.body["profile"] = std::move(profile);
}

} // namespace qv::standin
