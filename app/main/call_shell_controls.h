#pragma once
// The global keys of the main window drive the call engine through this: the stored mute and deafen
// shortcuts are matched against the key event, and the toggles run without anyone waiting for them.
#include "services/calls/call_manager.h"
#include "ui/shell/root_view_model.h"

#include <QPointer>

class CallShellControls final : public qv::shell::ShellCallControls
{
public:
    explicit CallShellControls(CallManager& calls) : _calls(&calls) {}

    bool capturingShortcut() const override;
    bool hasCallOrVoiceChannel() const override;
    bool matchesMuteShortcut(const qv::shell::KeyInput& input) const override;
    bool matchesDeafenShortcut(const qv::shell::KeyInput& input) const override;
    bool pushToTalkEnabled() const override;
    QString pushToTalkKey() const override;
    // Failures of the toggles are dropped: a hotkey has nobody to tell.
    void toggleMute() override;
    void toggleDeafen() override;
    void setPushToTalkPressed(bool pressed) override;

private:
    QPointer<CallManager> _calls;
};
