#pragma once
// The application's side of the host's channel "quorvane/server_invites": the invitation tokens that the
// host program keeps pending (links from its command line or handed over by a second start). The host tells
// of a new token with "inviteAvailable"; the application fetches the oldest with "peek" and removes it with
// "acknowledge" once dealt with. One instance per home view.
#include "native_channel_error.h"

#include "quorvane_engine/binary_messenger.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class NativeServerInvites
{
public:
    static constexpr const char* channelName = "quorvane/server_invites";

    // The messenger is the application's side of the engine's messenger; it must outlive this object.
    explicit NativeServerInvites(quorvane::engine::BinaryMessenger* messenger);
    ~NativeServerInvites();
    NativeServerInvites(const NativeServerInvites&) = delete;
    NativeServerInvites& operator=(const NativeServerInvites&) = delete;

    // Installs the channel's handler: "inviteAvailable" runs the callback; every call is answered with null.
    void listen(std::function<void()> onInviteAvailable);
    // Removes the handler installed by listen.
    void dispose();

    // The oldest pending token, or none when there is none or the reply is not a token. Channel errors
    // (no handler in the host, platform errors) are thrown as NativeChannelError.
    QCoro::Task<std::optional<QString>> peek();
    // Removes the token from the host's pending list.
    QCoro::Task<void> acknowledge(QString token);

private:
    quorvane::engine::BinaryMessenger* _messenger;
    bool _listening = false;
};
