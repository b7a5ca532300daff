// A small application library for the host's process tests. It prints what reaches it, one line each:
// "args <n>", "peek <token|null>" (after each peek; a token is then acknowledged and peek asked again),
// "event <channel> <method>", "visible <0|1>" (the main view's window after an activation) and the error
// code of an acknowledgement with a number.
#include "paneweave_plugin.h"
#include "quorvane_engine/engine.h"
#include "quorvane_engine/method_channel.h"

#include <cstdio>
#include <memory>
#include <string>

namespace engine = quorvane::engine;

namespace {

std::unique_ptr<engine::EngineMessenger> messenger;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

engine::MethodChannel invites()
{
    return engine::MethodChannel(messenger.get(), "quorvane/server_invites");
}

void drain()
{
    invites().invokeMethod("peek", {},
                           std::make_unique<engine::MethodResultFunctions>(
                               [](const engine::EncodableValue& value) {
                                   const auto* token = value.getIf<std::string>();
                                   say("peek " + (token ? *token : std::string("null")));
                                   if (!token)
                                       return;
                                   invites().invokeMethod("acknowledge", *token,
                                                          std::make_unique<engine::MethodResultFunctions>(
                                                              [](const engine::EncodableValue&) { drain(); },
                                                              nullptr, nullptr));
                               },
                               nullptr, nullptr));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int qv_application_main(QvEngineRef engineRef, int count,
                                                                          const char* const*)
{
    messenger = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
    say("args " + std::to_string(count));
    invites().setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        say("event quorvane/server_invites " + call.method);
        result->success();
        drain();
    });
    engine::MethodChannel(messenger.get(), "quorvane/windows_lifecycle")
        .setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            say("event quorvane/windows_lifecycle " + call.method);
            say("visible " + std::to_string(pwv_is_visible(0)));
            result->success();
        });
    invites().invokeMethod("acknowledge", int32_t{42},
                           std::make_unique<engine::MethodResultFunctions>(
                               nullptr,
                               [](const std::string& code, const std::string&, const engine::EncodableValue&) {
                                   say("ack-number " + code);
                               },
                               nullptr));
    drain();
    return 0;
}
