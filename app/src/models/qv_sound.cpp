/*
 * Turns sound slots into their text names and back; the reverse lookup compares against the
 * forward one, so both directions share a single table.
 */
#include "models/qv_sound.h"

QString qvSoundName(QvSound sound)
{
    // Indexed by the enumerator's value, so the order must match QvSound.
    static const char* const names[] = {"message",  "privateMessage", "incomingCall", "friend",      "mention",
                                        "voiceJoin", "voiceLeave",    "mute",         "deafen",      "cameraOn",
                                        "cameraOff", "screenStart",   "screenStop",   "viewerJoin", "viewerLeave"};
    return QString::fromLatin1(names[static_cast<int>(sound)]);
}

QString qvSoundText(QvSound sound)
{
    return QStringLiteral("QvSound.") + qvSoundName(sound);
}

std::optional<QvSound> qvSoundFromName(const QString& name)
{
    for (const QvSound s : qvSoundSlots)
        if (qvSoundName(s) == name)
            return s;
    return std::nullopt;
}
