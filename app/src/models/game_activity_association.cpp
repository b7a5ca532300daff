/*
 * Turns the tie between an executable and a game to and from JSON, using the same two keys both
 * ways, and leaves the judging of key and name to the artwork class.
 */
#include "models/game_activity_association.h"

#include "models/game_activity_artwork.h"

std::optional<GameActivityAssociation> GameActivityAssociation::tryFromJson(const qv::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto key = GameActivityArtwork::parseArtworkKey(value.value("artwork_key", qv::Json()));
    const auto name = GameActivityArtwork::safeGameName(value.value("name", qv::Json()));
    // One failing field drops the whole tie.
    if (!key || !name)
        return std::nullopt;
    return GameActivityAssociation{*key, *name};
}

qv::Json GameActivityAssociation::toJson() const
{
    qv::Json out = qv::Json::object();
    out["artwork_key"] = artworkKey.toStdString();
    out["name"] = name.toStdString();
    return out;
}
