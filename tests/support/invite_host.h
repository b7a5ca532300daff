#pragma once
// The host's side of the invitation channel over the in-memory engine, for the tests of the home's
// invitations: the host's queue of pending tokens and its channel handler, and the application's messenger
// that the home's `NativeServerInvites` reads through. The test runs the channel's messages (`runPending`)
// as part of its own settling.
#include "invites.h"
#include "main_window_core.h"

#include "services/native_channels/native_server_invites.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/plugin_registrar.h"

#include <memory>
#include <string>

namespace qv::test {

class InviteHost {
public:
    InviteHost()
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        _engine = QvEngineCreate(&properties);
        _application = std::make_unique<quorvane::engine::EngineMessenger>(QvEngineGetApplicationMessenger(_engine));
        _host = std::make_unique<quorvane::engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(_engine, "QuorvaneRunner"));
        _channel = std::make_unique<quorvane::engine::MethodChannel>(_host->messenger(), "quorvane/server_invites");
        _channel->setMethodCallHandler(
            [this](const quorvane::engine::MethodCall& call, std::unique_ptr<quorvane::engine::MethodResult> result) {
                if (call.method == "peek")
                    ++peeks;
                quorvane::host::answerServerInvitesCall(pending, call, *result);
            });
    }
    ~InviteHost()
    {
        _channel.reset();
        _host.reset();
        _application.reset();
        QvEngineDestroy(_engine);
    }
    InviteHost(const InviteHost&) = delete;
    InviteHost& operator=(const InviteHost&) = delete;

    // The application's reader of the host's queue (what the home starts its invitations with).
    std::unique_ptr<NativeServerInvites> reader() { return std::make_unique<NativeServerInvites>(_application.get()); }
    // Delivers the channel's queued messages, both ways.
    void runPending() { QvFakeEngineRunPending(_engine); }
    // A new token at the host, told to the application as a second start of the program does; the test
    // settles afterwards.
    void handOver(const std::string& token)
    {
        pending.queue(token);
        _channel->invokeMethod("inviteAvailable", quorvane::engine::EncodableValue());
    }

    quorvane::host::PendingInvites pending;
    // How many times the application peeked at the queue.
    int peeks = 0;

private:
    QvEngineRef _engine = nullptr;
    std::unique_ptr<quorvane::engine::EngineMessenger> _application;
    std::unique_ptr<quorvane::engine::PluginRegistrar> _host;
    std::unique_ptr<quorvane::engine::MethodChannel> _channel;
};

} // namespace qv::test
