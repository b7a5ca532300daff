/*
 * Answers the application's lifecycle calls: it checks the arguments, has LifecyclePlatform do the
 * work and turns the outcome into a reply. answerLifecycleCall picks the branch by method name,
 * and each branch replies exactly once. Where the program is to quit, the reply comes before
 * requestQuit. The functions at the end only build and check text for the helper's Windows command
 * line.
 */
#include "lifecycle_channel.h"

namespace quorvane::host {

namespace engine = quorvane::engine;

namespace {

// Null stands for a missing key as well as for a value of another type, so callers need a single
// test.
template <typename T>
const T* entry(const engine::EncodableValue& arguments, const char* key)
{
    const engine::EncodableValue* value = arguments.find(key);
    return value ? value->getIf<T>() : nullptr;
}

void answerLaunch(LifecyclePlatform& platform, const engine::EncodableValue& arguments, engine::MethodResult& result)
{
    const auto* command = entry<std::string>(arguments, "command");
    const auto* directory = entry<std::string>(arguments, "directory");
    const auto* administrator = entry<bool>(arguments, "administrator");
    if (!command || !directory || !administrator) {
        result.error("invalid_update_arguments", "Parametres de mise a jour invalides.");
        return;
    }
    // A helper that could not start still gets a success reply, with pid 0 and the error code; the
    // application has to look at "error".
    const UpdateHelperLaunch launch = platform.launchUpdateHelper(*command, *directory, *administrator);
    engine::EncodableMap reply;
    reply[engine::EncodableValue("pid")] = engine::EncodableValue(static_cast<std::int64_t>(launch.processId));
    reply[engine::EncodableValue("error")] = engine::EncodableValue(static_cast<std::int64_t>(launch.error));
    result.success(engine::EncodableValue(std::move(reply)));
}

void answerStatus(LifecyclePlatform& platform, const engine::EncodableValue& arguments, engine::MethodResult& result)
{
    const std::optional<std::int64_t> id = arguments.integer();
    std::optional<UpdateHelperProcess> process;
    // The range is checked before the cast, which would otherwise wrap: 4294967297 would become
    // process 1.
    if (id && *id >= 1 && *id <= 0xFFFFFFFFLL)
        process = platform.updateHelperProcess(static_cast<std::uint32_t>(*id));
    if (!process) {
        result.error("unknown_update_process", "Assistant de mise a jour introuvable.");
        return;
    }
    engine::EncodableMap reply;
    reply[engine::EncodableValue("running")] = engine::EncodableValue(process->running);
    // exitCode has no meaning while the process runs, so a fixed value is sent then. A process may
    // also end with 259, which is why "running" is sent separately.
    reply[engine::EncodableValue("exitCode")] =
        engine::EncodableValue(process->running ? stillActiveExitCode : process->exitCode);
    result.success(engine::EncodableValue(std::move(reply)));
}

void answerAudioInput(LifecyclePlatform& platform, engine::MethodResult& result)
{
    const DefaultAudioInput input = platform.defaultAudioInput();
    engine::EncodableMap reply;
    // An unknown value leaves its key out of the map, so the reply can be an empty map.
    if (input.deviceId)
        reply[engine::EncodableValue("deviceId")] = engine::EncodableValue(*input.deviceId);
    if (input.label)
        reply[engine::EncodableValue("label")] = engine::EncodableValue(*input.label);
    result.success(engine::EncodableValue(std::move(reply)));
}

} // namespace

void answerLifecycleCall(LifecyclePlatform& platform, const std::function<void()>& requestQuit,
                         const engine::MethodCall& call, engine::MethodResult& result)
{
    if (call.method == "launchUpdateHelper") {
        answerLaunch(platform, call.arguments, result);
    } else if (call.method == "updateHelperStatus") {
        answerStatus(platform, call.arguments, result);
    } else if (call.method == "exitForUpdate") {
        // The reply goes out before the window and its channels go away.
        result.success(engine::EncodableValue(true));
        requestQuit();
    } else if (call.method == "restartApplication") {
        // The new instance is started first: if that fails, the application gets an error and this
        // instance keeps running.
        if (!platform.startRestartedInstance()) {
            result.error("restart_failed", "Impossible de redemarrer Quorvane.");
            return;
        }
        result.success(engine::EncodableValue(true));
        requestQuit();
    } else if (call.method == "getDefaultAudioInput") {
        answerAudioInput(platform, result);
    } else {
        result.notImplemented();
    }
}

std::u16string QuoteWindowsArgument(std::u16string_view argument)
{
    // The quotes are added even when nothing needs them, so that an empty argument survives as "".
    std::u16string out(1, u'"');
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // Backslashes before a quote are doubled, and the quote itself is escaped.
            out.append(backslashes * 2 + 1, u'\\');
            out.push_back(u'"');
        } else {
            out.append(backslashes, u'\\');
            out.push_back(c);
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

bool IsValidUpdateLaunch(std::u16string_view command, std::u16string_view directory)
{
    if (command.empty() || command.size() > maxUpdateCommandUnits || command.find(u'\0') != std::u16string_view::npos)
        return false;
    // The size test comes first because it guards the two index reads; "C:\" is the shortest
    // folder accepted.
    return directory.size() > 2 && directory[1] == u':' && directory[2] == u'\\' &&
           directory.find(u'\0') == std::u16string_view::npos;
}

std::u16string UpdateHelperParameters(std::u16string_view command)
{
    // Quoting makes the whole command one argument, whatever spaces or quotes it holds.
    return u"-NoLogo -NoProfile -NonInteractive -Command " + QuoteWindowsArgument(command);
}

} // namespace quorvane::host
