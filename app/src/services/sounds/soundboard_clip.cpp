/*
 * Checks sound values that arrive as JSON or as paths before they become clips, entrance sounds or
 * media addresses. Each parser turns its map into plain numbers and text, and one unacceptable
 * value makes the whole result none. Clips built here pass through `make`, so the range rules sit
 * in one place, while entrance sounds and addresses carry their own tests. No state is kept
 * between calls beyond the compiled patterns.
 */
#include "services/sounds/soundboard_clip.h"

#include "core/strict_url.h"
#include "core/whole_match.h"
#include "models/qv_readers.h"

#include <cmath>

using qv::Json;

std::optional<SoundboardClip> SoundboardClip::make(qint64 source, qint64 start, qint64 end, double volume)
{
    // Both limits are inclusive: with a 60,000 ms source, 50,000 to 57,000 passes and 50,000 to
    // 57,001 does not. The finite test is needed because NaN would slip through both volume
    // comparisons.
    if (source <= 0 || source > maxSourceMs || start < 0 || start >= end || end > source || end - start > maxClipMs ||
        !std::isfinite(volume) || volume < 0 || volume > 1)
        return std::nullopt;
    return SoundboardClip(source, start, end, volume);
}

std::optional<SoundboardClip> SoundboardClip::parse(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    std::map<std::string, std::optional<qint64>> values;
    for (const char* key : {"source_duration_ms", "duration_ms", "start_ms", "end_ms"}) {
        // An absent key and an explicit null count the same, and the fallbacks below fill them in;
        // a present value that cannot be read rejects the map.
        const Json value = map.value(key, Json());
        if (value.is_null()) {
            values[key] = std::nullopt;
            continue;
        }
        const std::optional<qint64> read = qvNullableInt(value);
        if (!read)
            return std::nullopt;
        values[key] = read;
    }
    // "duration_ms" can stand in for both the source length and the clip length. Alone, 5000 gives
    // the clip 0 to 5000; with "start_ms" 1000 added, the end becomes 6000, past the source of
    // 5000, and `make` refuses it.
    const qint64 source = values["source_duration_ms"].value_or(values["duration_ms"].value_or(0));
    const qint64 start = values["start_ms"].value_or(0);
    const qint64 end = values["end_ms"] ? *values["end_ms"] : start + values["duration_ms"].value_or(0);
    double volume = 1.0;
    // Unlike the integer fields, a volume that is present but null is refused; only a missing key
    // means 1.0.
    if (map.contains("volume")) {
        const Json value = map["volume"];
        if (value.is_number()) {
            volume = value.get<double>();
        } else if (value.is_string()) {
            bool ok = false;
            volume = qv::toQString(value).trimmed().toDouble(&ok);
            if (!ok)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return make(source, start, end, volume);
}

Json SoundboardClip::toJson() const
{
    Json map = Json::object();
    map["source_duration_ms"] = _sourceLengthMs;
    map["start_ms"] = _clipStartMs;
    map["end_ms"] = _clipEndMs;
    map["duration_ms"] = durationMs();
    map["volume"] = static_cast<double>(_clipVolume);
    return map;
}

namespace {

// The text form of a JSON value, as a number or a text holds it.
QString textForm(const Json& value)
{
    // Other kinds, null included, give an empty text, which fails the number conversions in
    // `VoiceEntranceSound::parse`. Volume and duration are therefore required there.
    if (value.is_string())
        return qv::toQString(value);
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return {};
}

} // namespace

std::optional<VoiceEntranceSound> VoiceEntranceSound::parse(const Json& value)
{
    if (!value.is_object() || value.value("type", Json()) != "voice_entrance")
        return std::nullopt;
    const Json url = value.value("url", Json());
    static const QRegularExpression path =
        qv::wholeRegex(QStringLiteral("uploads/voice-entrance/[a-f0-9]{48}\\.(aac|m4a|mp3|ogg|opus|wav|webm)"));
    if (!url.is_string() || !qv::wholeMatch(path, qv::toQString(url)))
        return std::nullopt;
    bool volumeOk = false;
    const double volume = textForm(value.value("volume", Json())).toDouble(&volumeOk);
    if (!volumeOk || !std::isfinite(volume) || volume < 0 || volume > 1)
        return std::nullopt;
    bool durationOk = false;
    // Whole milliseconds only: a text such as "3000.5" fails the conversion.
    const qint64 duration = textForm(value.value("duration_ms", Json())).toLongLong(&durationOk);
    if (!durationOk || duration < 1 || duration > 7'000)
        return std::nullopt;
    return VoiceEntranceSound{qv::toQString(url), volume, duration};
}

std::optional<QUrl> soundboardMediaAddress(const QString& path, const QUrl& base)
{
    static const QRegularExpression uploads = qv::wholeRegex(QStringLiteral("uploads/[A-Za-z0-9._~/-]+"));
    if (qv::wholeMatch(uploads, path)) {
        // The pattern allows dots and slashes anywhere, so "uploads/../a" and "uploads//a" are
        // caught here, as is a trailing slash, which leaves an empty last segment.
        for (const QString& segment : path.split(u'/')) {
            if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
                return std::nullopt;
        }
        // The last segment of the base path is replaced: "/app/" leads to "/app/uploads/a.ogg",
        // but "/app" to "/uploads/a.ogg".
        return base.resolved(QUrl(path));
    }
    const std::optional<QUrl> url = qv::parseStrictUrl(path);
    if (url && qv::isHttpsUrl(*url) && !qv::hasUserInfo(*url) && qv::sameOrigin(*url, base))
        return url;
    return std::nullopt;
}
