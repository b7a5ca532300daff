#pragma once
// The application's sound slots, in the order the settings list them; the names are the preference keys.
#include <QString>
#include <array>
#include <optional>

enum class QvSound {
    message, privateMessage, incomingCall, friend_, mention, voiceJoin, voiceLeave, mute, deafen,
    cameraOn, cameraOff, screenStart, screenStop, viewerJoin, viewerLeave,
};

inline constexpr std::array<QvSound, 15> qvSoundSlots{
    QvSound::message,   QvSound::privateMessage, QvSound::incomingCall, QvSound::friend_,    QvSound::mention,
    QvSound::voiceJoin, QvSound::voiceLeave,     QvSound::mute,         QvSound::deafen,     QvSound::cameraOn,
    QvSound::cameraOff, QvSound::screenStart,    QvSound::screenStop,   QvSound::viewerJoin, QvSound::viewerLeave,
};

// "message", "privateMessage", … "friend" (the C++ enumerator carries a trailing underscore only because
// `friend` is a keyword).
QString qvSoundName(QvSound sound);
// "QvSound.message", …
QString qvSoundText(QvSound sound);
std::optional<QvSound> qvSoundFromName(const QString& name);
