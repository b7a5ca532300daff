#pragma once
// The soundboard's shared values: the played part of a sound file with its volume (`SoundboardClip`), what
// the clip editor returns (`SoundboardEdit`), a member's entrance sound (`VoiceEntranceSound`), and the one
// test every server-given sound address passes before a player is given it.
#include "core/json.h"

#include <QString>
#include <QUrl>

#include <optional>

class SoundboardClip
{
public:
    static constexpr qint64 maxSourceMs = 60'000;
    static constexpr qint64 maxClipMs = 7'000;

    // The clip, or none when a value is not acceptable.
    static std::optional<SoundboardClip> make(qint64 sourceLengthMs, qint64 clipStartMs, qint64 clipEndMs,
                                              double clipVolume);
    // From a server map: "source_duration_ms" (or "duration_ms"), "start_ms", "end_ms" (or start plus
    // "duration_ms"), "volume" (a number or a decimal text; 1.0 when absent).
    static std::optional<SoundboardClip> parse(const qv::Json& map);

    qint64 sourceLengthMs() const { return _sourceLengthMs; }
    qint64 clipStartMs() const { return _clipStartMs; }
    qint64 clipEndMs() const { return _clipEndMs; }
    double clipVolume() const { return _clipVolume; }
    qint64 durationMs() const { return _clipEndMs - _clipStartMs; }
    qint64 startMs() const { return _clipStartMs; }
    // "source_duration_ms", "start_ms", "end_ms", "duration_ms", "volume".
    qv::Json toJson() const;
    bool operator==(const SoundboardClip&) const = default;

private:
    SoundboardClip(qint64 source, qint64 start, qint64 end, double volume)
        : _sourceLengthMs(source), _clipStartMs(start), _clipEndMs(end), _clipVolume(volume)
    {
    }
    qint64 _sourceLengthMs;
    qint64 _clipStartMs;
    qint64 _clipEndMs;
    double _clipVolume;
};

struct SoundboardEdit {
    QString label;
    SoundboardClip clip;
};

struct VoiceEntranceSound {
    QString path;
    double volume = 1.0;
    qint64 durationMs = 0;

    // A "voice_entrance" map whose file lies in "uploads/voice-entrance/" under a 48-digit name.
    static std::optional<VoiceEntranceSound> parse(const qv::Json& value);
};

// The address a player may be given for a sound the server named: a relative path under "uploads/" (no
// scheme, authority, dot segment, escape or backslash) resolved against `base`, or an https URL of the
// server's own origin; none for anything else.
std::optional<QUrl> soundboardMediaAddress(const QString& path, const QUrl& base);
