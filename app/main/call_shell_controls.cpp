/*
 * Answers the main window's key handling from the call engine and passes its commands on to it.
 * The engine is held through a QPointer, so each method tests it first: once the engine is
 * destroyed, queries answer false or an empty string and commands do nothing. The two shortcut
 * queries share one helper, which parses the stored text anew at each call.
 */
#include "call_shell_controls.h"

#include "core/detached_task.h"
#include "services/calls/call_shortcut.h"

namespace {

// A stored shortcut that does not parse never matches.
bool matches(const QString& stored, const qv::shell::KeyInput& input)
{
    const std::optional<CallShortcut> shortcut = CallShortcut::parse(stored);
    if (!shortcut)
        return false;
    const qint64 key = KeyboardKeys::fromQtKey(input.key, input.nativeScanCode, input.nativeVirtualKey);
    // A key that converts to 0 is refused before the comparison, so it matches no shortcut.
    return key != 0 && shortcut->matches(key, KeyboardKeys::heldFromQt(input.modifiers));
}

} // namespace

bool CallShellControls::capturingShortcut() const
{
    return _calls && _calls->capturingShortcut();
}

bool CallShellControls::hasCallOrVoiceChannel() const
{
    return _calls && _calls->call().has_value();
}

bool CallShellControls::matchesMuteShortcut(const qv::shell::KeyInput& input) const
{
    return _calls && matches(_calls->muteShortcut(), input);
}

bool CallShellControls::matchesDeafenShortcut(const qv::shell::KeyInput& input) const
{
    return _calls && matches(_calls->deafenShortcut(), input);
}

bool CallShellControls::pushToTalkEnabled() const
{
    return _calls && _calls->pushToTalkEnabled();
}

QString CallShellControls::pushToTalkKey() const
{
    return _calls ? _calls->pushToTalkKey() : QString();
}

void CallShellControls::toggleMute()
{
    if (_calls)
        qv::startDetached(_calls->toggleMute());
}

void CallShellControls::toggleDeafen()
{
    if (_calls)
        qv::startDetached(_calls->toggleDeafen());
}

void CallShellControls::setPushToTalkPressed(bool pressed)
{
    if (_calls)
        _calls->setPushToTalkPressed(pressed);
}
