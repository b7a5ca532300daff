#pragma once
// A local tie between one executable of this PC and a game: the name and artwork key shown in its place.
#include "core/json.h"

#include <QString>

#include <optional>

struct GameActivityAssociation
{
    QString artworkKey;
    QString name;

    // Only a map whose "artwork_key" and "name" both pass the artwork rules.
    static std::optional<GameActivityAssociation> tryFromJson(const qv::Json& value);
    qv::Json toJson() const;
    bool operator==(const GameActivityAssociation&) const = default;
};
