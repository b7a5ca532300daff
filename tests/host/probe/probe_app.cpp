// A small application library for the host's process tests. It prints what reaches it, one line each:
// "args <n>", "peek <token|null>" (after each peek; a token is then acknowledged and peek asked again),
// "event <channel> <method>", "visible <0|1>" (the main view's window after an activation) and the error
// code of an acknowledgement with a number. It starts with "pid <process id>". Given the argument
// "probe:lifecycle" it asks the lifecycle channel for an update helper launch ("launch <pid> <error>"), a
// helper status ("status <error code>"), the default microphone ("audio <entries>") and a restart
// ("restart true" or "restart <error code>"). Given "probe:game" it asks the game-activity channel for a
// snapshot and prints "game <pid> <executable> <steam app id|null>" for each application, then "games done".
#include "paneweave_plugin.h"
#include "quorvane_engine/engine.h"
#include "quorvane_engine/method_channel.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace engine = quorvane::engine;

namespace {

// Shared by every helper below and set first thing in qv_application_main. It is global because
// replies and events go on arriving after that function has returned.
std::unique_ptr<engine::EngineMessenger> messenger;

// Flushes after each line: output to a pipe is otherwise held back in a buffer, and a waiting
// reader would see nothing.
void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Makes a fresh channel object for each use. A handler set through such a temporary remains with
// the messenger after the object is gone.
engine::MethodChannel invites()
{
    return engine::MethodChannel(messenger.get(), "quorvane/server_invites");
}

// Empties the queue by a chain of replies, not a loop: a token is printed and acknowledged, and
// that reply starts the next peek. With tokens a and b waiting it prints "peek a", "peek b" and
// "peek null", where the chain ends.
void drain()
{
    invites().invokeMethod("peek", {},
                           std::make_unique<engine::MethodResultFunctions>(
                               [](const engine::EncodableValue& value) {
                                   const auto* token = value.getIf<std::string>();
                                   say("peek " + (token ? *token : std::string("null")));
                                   if (!token)
                                       return;
                                   // Only an accepted acknowledgement asks again, so a refused
                                   // token is not peeked over and over.
                                   invites().invokeMethod("acknowledge", *token,
                                                          std::make_unique<engine::MethodResultFunctions>(
                                                              [](const engine::EncodableValue&) { drain(); },
                                                              nullptr, nullptr));
                               },
                               nullptr, nullptr));
}

engine::MethodChannel lifecycle()
{
    return engine::MethodChannel(messenger.get(), "quorvane/windows_lifecycle");
}

// Builds a reply handler that prints one line whichever way the call ends: the described value,
// the error code or "notImplemented". The label and the function are captured by value because the
// reply may come after the caller has returned.
std::unique_ptr<engine::MethodResult> printing(const std::string& label,
                                               std::function<std::string(const engine::EncodableValue&)> describe)
{
    return std::make_unique<engine::MethodResultFunctions>(
        [label, describe](const engine::EncodableValue& value) { say(label + " " + describe(value)); },
        [label](const std::string& code, const std::string&, const engine::EncodableValue&) { say(label + " " + code); },
        [label] { say(label + " notImplemented"); });
}

// Sends four independent calls without waiting for one reply before the next call; each reply
// prints its own line.
void askLifecycle()
{
    engine::EncodableMap launch;
    launch[engine::EncodableValue("command")] = engine::EncodableValue("exit 3");
    launch[engine::EncodableValue("directory")] = engine::EncodableValue("C:\\Temp");
    launch[engine::EncodableValue("administrator")] = engine::EncodableValue(false);
    lifecycle().invokeMethod("launchUpdateHelper", engine::EncodableValue(std::move(launch)),
                             printing("launch", [](const engine::EncodableValue& v) {
                                 // An entry that is not an integer prints as -1. Both entries must
                                 // be present, since the results of find are used unchecked.
                                 return std::to_string(v.find("pid")->integer().value_or(-1)) + " " +
                                        std::to_string(v.find("error")->integer().value_or(-1));
                             }));
    // An id not taken from a launch, so the reply looked for is an error code; a success would
    // print "?".
    lifecycle().invokeMethod("updateHelperStatus", int64_t{5},
                             printing("status", [](const engine::EncodableValue&) { return std::string("?"); }));
    // Prints the number of entries, not their contents: 0 when neither id nor label is known, 2
    // when both are.
    lifecycle().invokeMethod("getDefaultAudioInput", {}, printing("audio", [](const engine::EncodableValue& v) {
                                 const auto* map = v.getIf<engine::EncodableMap>();
                                 return map ? std::to_string(map->size()) : std::string("?");
                             }));
    // Asked last, because a restart that succeeds is followed by a request to quit.
    lifecycle().invokeMethod("restartApplication", {}, printing("restart", [](const engine::EncodableValue& v) {
                                 return v == engine::EncodableValue(true) ? std::string("true") : std::string("?");
                             }));
}

// The "game" lines are printed while the reply is being described, so they all come before the
// closing "games done" line.
void askGames()
{
    engine::MethodChannel(messenger.get(), "quorvane/game_activity")
        .invokeMethod("snapshot", {},
                      printing("games", [](const engine::EncodableValue& v) {
                          // A reply without a list of applications prints no "game" line, only the
                          // closing one.
                          if (const auto* list = v.find("applications") ? v.find("applications")->getIf<engine::EncodableList>()
                                                                        : nullptr)
                              for (const engine::EncodableValue& application : *list) {
                                  // The key has to be present even when there is no id; a value
                                  // that is not an integer is printed as "null".
                                  const auto steam = application.find("steamAppId")->integer();
                                  say("game " + std::to_string(application.find("processId")->integer().value_or(-1)) +
                                      " " + application.find("executable")->get<std::string>() + " " +
                                      (steam ? std::to_string(*steam) : std::string("null")));
                              }
                          return std::string("done");
                      }));
}

} // namespace

// C linkage and default visibility let the host find this function by name in the library. It only
// sends the first calls and sets the handlers, then returns; everything later happens in
// callbacks.
extern "C" __attribute__((visibility("default"))) int qv_application_main(QvEngineRef engineRef, int count,
                                                                          const char* const* arguments)
{
    messenger = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
    say("pid " + std::to_string(::getpid()));
    say("args " + std::to_string(count));
    // An argument must match a probe name in full; others are merely counted in the "args" line.
    for (int i = 0; i < count; ++i)
        if (std::string_view(arguments[i]) == "probe:lifecycle")
            askLifecycle();
        else if (std::string_view(arguments[i]) == "probe:game")
            askGames();
    // Set before the first peek below, so an invitation that arrives once the queue is empty
    // starts a new round of peeks.
    invites().setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        say("event quorvane/server_invites " + call.method);
        result->success();
        drain();
    });
    engine::MethodChannel(messenger.get(), "quorvane/windows_lifecycle")
        .setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            say("event quorvane/windows_lifecycle " + call.method);
            // Asked inside the handler, so the line shows the window's state at the moment the
            // activation reaches the application.
            say("visible " + std::to_string(pwv_is_visible(0)));
            result->success();
        });
    // A number is no invitation, so the expected reply is an error, and only that case prints a
    // line.
    invites().invokeMethod("acknowledge", int32_t{42},
                           std::make_unique<engine::MethodResultFunctions>(
                               nullptr,
                               [](const std::string& code, const std::string&, const engine::EncodableValue&) {
                                   say("ack-number " + code);
                               },
                               nullptr));
    // Tokens queued before the channel opened send no event, so the application has to ask for
    // them once by itself.
    drain();
    return 0;
}
