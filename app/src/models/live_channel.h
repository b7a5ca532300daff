#pragma once
// The channel a member streams on, read from a link only when it is a plain channel address on Twitch or Kick.
#include "core/json.h"

#include <QString>
#include <optional>

struct QvLiveChannel
{
    QString platform; // "twitch" or "kick"
    QString name;     // lower case
    QString url;      // https://<main domain>/<name>

    static std::optional<QvLiveChannel> parse(const qv::Json& value);
    QString label() const;
    QString iconAsset() const;
};
