/*
 * Answers method calls about running applications by passing them to the AsyncDetector and
 * encoding what comes back. Arguments are checked first; an accepted request is then answered
 * later, from the callback that DeliverResults runs, while a refused one is answered at once. A
 * null detector is allowed and gives an unavailable error. If the detector stops before delivery,
 * the callback is destroyed without running and no answer is sent through it.
 */
#include "game_activity_channel.h"

namespace quorvane::host {

namespace engine = quorvane::engine;
namespace detection = quorvane_game_activity;

namespace {

constexpr const char* busyCode = "game_activity_busy";
constexpr const char* busyMessage = "Detection deja en cours.";
constexpr const char* unavailableCode = "game_activity_unavailable";
constexpr const char* scanUnavailableMessage = "Detection locale indisponible.";
constexpr const char* iconUnavailableMessage = "Icone locale indisponible.";

} // namespace

engine::EncodableValue EncodeSnapshot(const detection::Snapshot& snapshot)
{
    engine::EncodableList applications;
    applications.reserve(snapshot.applications.size());
    for (const detection::RunningApplication& application : snapshot.applications) {
        engine::EncodableMap entry;
        // Widened to 64 bits so that ids above 2,147,483,647 stay positive.
        entry.emplace("processId", static_cast<std::int64_t>(application.processId));
        entry.emplace("executable", application.executable);
        entry.emplace("name", application.name);
        // The key is present even without a Steam id; it then holds a default-constructed value.
        entry.emplace("steamAppId", application.steamAppId
                                        ? engine::EncodableValue(static_cast<std::int64_t>(*application.steamAppId))
                                        : engine::EncodableValue());
        applications.emplace_back(std::move(entry));
    }
    engine::EncodableMap reply;
    reply.emplace("foregroundProcessId", static_cast<std::int64_t>(snapshot.foregroundProcessId));
    reply.emplace("applications", std::move(applications));
    return engine::EncodableValue(std::move(reply));
}

void answerGameActivityCall(detection::AsyncDetector* detector, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result)
{
    if (call.method == "snapshot") {
        if (!detector) {
            result->error(unavailableCode, scanUnavailableMessage);
            return;
        }
        // The reply object is shared by the queued callback and the refusal below.
        auto answer = std::shared_ptr<engine::MethodResult>(std::move(result));
        const bool queued = detector->RequestSnapshot([answer](bool ok, detection::Snapshot snapshot) {
            if (ok)
                answer->success(EncodeSnapshot(snapshot));
            else
                answer->error(unavailableCode, scanUnavailableMessage);
        });
        // A refused request never runs its callback, so the two paths can't both answer.
        if (!queued)
            answer->error(busyCode, busyMessage);
        return;
    }
    if (call.method != "readIcon") {
        result->notImplemented();
        return;
    }
    if (!call.arguments.is<engine::EncodableMap>()) {
        result->error("invalid_argument", "Executable attendu.");
        return;
    }
    const engine::EncodableValue* value = call.arguments.find("executable");
    const std::string* executable = value ? value->getIf<std::string>() : nullptr;
    // The limit counts bytes, not characters. The pointer refers to the call's own arguments, so
    // RequestIcon takes a copy of the string that lasts until the worker uses it.
    if (!executable || executable->size() > maxIconExecutableBytes) {
        result->error("invalid_argument", "Executable invalide.");
        return;
    }
    // Tested after the arguments, so a malformed call gets invalid_argument whether or not a
    // detector exists.
    if (!detector) {
        result->error(unavailableCode, scanUnavailableMessage);
        return;
    }
    auto answer = std::shared_ptr<engine::MethodResult>(std::move(result));
    const bool queued = detector->RequestIcon(*executable, [answer](bool ok, std::vector<std::uint8_t> png) {
        if (!ok)
            answer->error(unavailableCode, iconUnavailableMessage);
        else if (png.empty())
            answer->success();
        else
            answer->success(engine::EncodableValue(std::move(png)));
    });
    if (!queued)
        answer->error(busyCode, busyMessage);
}

} // namespace quorvane::host
