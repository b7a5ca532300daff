/*
 * Each answer function checks the method name and arguments, has a platform interface do the work
 * and turns the outcome into a reply or an error code. Clipboard, startup, icon and tray calls are
 * answered before the function returns. Discord calls go through the BackgroundWorker, so their
 * reply comes only when drainCompleted runs the completion. The icon functions search one table in
 * both directions, and FilterDroppedPaths reduces a drop to the files worth passing on.
 */
#include "desktop_channels.h"

#include "host_text.h"

namespace quorvane::host {

namespace engine = quorvane::engine;

std::optional<int> AppIconResource(std::string_view key)
{
    // The comparison is by content and case-sensitive: "ocean" gives 102, "Ocean" gives none.
    for (const AppIconEntry& entry : appIcons)
        if (key == entry.key)
            return entry.resource;
    return std::nullopt;
}

std::optional<std::string> AppIconKey(int resource)
{
    for (const AppIconEntry& entry : appIcons)
        if (entry.resource == resource)
            return std::string(entry.key);
    return std::nullopt;
}

void answerClipboardCall(ClipboardImageSource& source, const engine::MethodCall& call, engine::MethodResult& result)
{
    if (call.method != "readImages") {
        result.notImplemented();
        return;
    }
    // Used when the call names no maxImages. A given 0 is valid too and reaches the source
    // unchanged.
    std::uint32_t limit = maxClipboardImages;
    if (const engine::EncodableValue* given = call.arguments.find("maxImages")) {
        const auto value = given->integer();
        // Taken as unsigned: a negative limit is refused like a large one.
        if (!value || static_cast<std::uint64_t>(*value) > maxClipboardImages) {
            result.error("invalid_argument", "Limite d'images invalide.");
            return;
        }
        limit = static_cast<std::uint32_t>(*value);
    }
    try {
        ClipboardReadResult read;
        // Only a false return becomes clipboard_busy. A read without images is still a success,
        // with an empty list and the three flags to explain it.
        if (!source.readImages(limit, read)) {
            result.error("clipboard_busy", "Le presse-papiers est occupe. Reessayez.");
            return;
        }
        engine::EncodableList items;
        for (ClipboardImageItem& item : read.items) {
            engine::EncodableMap entry;
            entry.emplace(engine::EncodableValue("bytes"), engine::EncodableValue(std::move(item.bytes)));
            entry.emplace(engine::EncodableValue("name"), engine::EncodableValue(item.name));
            items.emplace_back(std::move(entry));
        }
        engine::EncodableMap reply;
        reply.emplace(engine::EncodableValue("items"), engine::EncodableValue(std::move(items)));
        reply.emplace(engine::EncodableValue("hasImage"), engine::EncodableValue(read.hasImage));
        reply.emplace(engine::EncodableValue("truncated"), engine::EncodableValue(read.truncated));
        reply.emplace(engine::EncodableValue("rejected"), engine::EncodableValue(read.rejected));
        result.success(engine::EncodableValue(std::move(reply)));
    } catch (...) {
        // Catches exceptions from the source as well as from building the reply, so they don't
        // escape into the caller.
        result.error("clipboard_read_failed", "Impossible de lire cette image du presse-papiers.");
    }
}

void answerStartupCall(StartupRegistry& registry, const engine::MethodCall& call, engine::MethodResult& result)
{
    if (call.method == "isEnabled") {
        result.success(engine::EncodableValue(registry.isEnabled()));
        return;
    }
    if (call.method != "setEnabled") {
        result.notImplemented();
        return;
    }
    // The argument is the bare boolean, not a map; a missing value or another type is refused
    // before the registry is touched.
    const bool* enabled = call.arguments.getIf<bool>();
    if (!enabled) {
        result.error("invalid_argument", "La valeur de démarrage est invalide.");
        return;
    }
    switch (registry.setEnabled(*enabled)) {
    case StartupChange::done:
        result.success();
        return;
    case StartupChange::settingUnavailable:
        result.error("startup_registry_error", "Impossible d’ouvrir le réglage de démarrage Windows.");
        return;
    case StartupChange::executableUnknown:
        result.error("startup_registry_error", "Impossible de localiser Quorvane.");
        return;
    case StartupChange::refused:
        result.error("startup_registry_error", "Windows a refusé la modification du démarrage automatique.");
        return;
    }
}

void answerAppIconCall(AppIconTarget& target, int& current, const engine::MethodCall& call,
                       engine::MethodResult& result)
{
    if (call.method == "status") {
        // A number outside the table is not an error: the reply then has confirmed false and an
        // empty key. With 101 it has confirmed true and "midnight".
        const auto key = AppIconKey(current);
        engine::EncodableMap reply;
        reply.emplace(engine::EncodableValue("supported"), engine::EncodableValue(true));
        reply.emplace(engine::EncodableValue("confirmed"), engine::EncodableValue(key.has_value()));
        reply.emplace(engine::EncodableValue("key"), engine::EncodableValue(key.value_or(std::string())));
        result.success(engine::EncodableValue(std::move(reply)));
        return;
    }
    if (call.method != "set") {
        result.notImplemented();
        return;
    }
    const auto* key = call.arguments.getIf<std::string>();
    // A resource exists only if key is non-null, so the single check below also covers the later
    // use of *key.
    const auto resource = key ? AppIconResource(*key) : std::nullopt;
    if (!resource) {
        result.error("invalid_icon", "Icone inconnue.");
        return;
    }
    if (!target.applyIcon(*resource)) {
        result.error("icon_missing", "Icone indisponible.");
        return;
    }
    // Updated only after applyIcon succeeded, so a failed switch leaves "status" reporting the
    // icon still in place.
    current = *resource;
    result.success(engine::EncodableValue(*key));
}

namespace {

// A missing key and a value of another type both become an empty text, so an incomplete presence
// still reaches the client instead of being refused.
std::string stringArgument(const engine::EncodableValue& map, const char* key)
{
    const engine::EncodableValue* value = map.find(key);
    const auto* text = value ? value->getIf<std::string>() : nullptr;
    return text ? *text : std::string();
}

} // namespace

void answerTrayMessageCall(TrayMessageTarget& target, const engine::MethodCall& call, engine::MethodResult& result)
{
    if (call.method == "available") {
        result.success(engine::EncodableValue(target.trayMessagesAvailable()));
        return;
    }
    if (call.method != "showMessage") {
        result.notImplemented();
        return;
    }
    const engine::EncodableValue* title = call.arguments.find("title");
    const engine::EncodableValue* body = call.arguments.find("body");
    // Both texts must be present with the right type before anything is shown; the dereferences
    // below rely on this.
    if (!title || !body || !title->getIf<std::string>() || !body->getIf<std::string>()) {
        result.error("invalid_message", "Notification invalide.");
        return;
    }
    // A message that could not be shown is a successful reply carrying false, not an error.
    result.success(engine::EncodableValue(target.showTrayMessage(*title->getIf<std::string>(), *body->getIf<std::string>())));
}

// The jobs hold the client by reference, so it must outlive any job still queued or running. They
// touch it on the worker thread, while the reply is sent from the completion.
void answerDiscordCall(DiscordPresenceClient& client, BackgroundWorker& worker, const engine::MethodCall& call,
                       std::unique_ptr<engine::MethodResult> result)
{
    if (call.method == "clearActivity") {
        // std::function needs a copyable callable, which a captured unique_ptr would prevent. The
        // job and its completion therefore share ownership of the reply.
        auto answer = std::shared_ptr<engine::MethodResult>(std::move(result));
        worker.post([&client, answer]() -> std::function<void()> {
            client.ClearActivity();
            return [answer] { answer->success(); };
        });
        return;
    }
    if (call.method != "setActivity") {
        result->notImplemented();
        return;
    }
    if (!call.arguments.is<engine::EncodableMap>()) {
        result->error("invalid_argument", "Présence Discord invalide.");
        return;
    }
    const engine::EncodableValue& map = call.arguments;
    std::int64_t startedAt = 0;
    if (const engine::EncodableValue* value = map.find("startedAt"))
        startedAt = value->integer().value_or(0);
    std::int32_t partySize = 0;
    // Keeps the low 32 bits and reads them as signed, without a range check: 4294967298 becomes 2
    // and 4294967295 becomes -1. A missing or non-integer value gives 0.
    if (const engine::EncodableValue* value = map.find("partySize"))
        partySize = static_cast<std::int32_t>(static_cast<std::uint32_t>(value->integer().value_or(0) & 0xFFFFFFFF));
    std::string applicationId = stringArgument(map, "applicationId");
    std::string details = stringArgument(map, "details");
    std::string state = stringArgument(map, "state");
    auto answer = std::shared_ptr<engine::MethodResult>(std::move(result));
    // The texts are captured as copies because the job runs later, when the call's arguments may
    // be gone.
    worker.post([&client, answer, applicationId, details, state, startedAt, partySize]() -> std::function<void()> {
        const bool shown = client.SetActivity(applicationId, details, state, startedAt, partySize);
        return [answer, shown] { answer->success(engine::EncodableValue(shown)); };
    });
}

std::vector<std::string> FilterDroppedPaths(const std::vector<std::u16string>& entries, bool driveForm,
                                            const std::function<DroppedObject(const std::u16string&)>& inspect)
{
    std::vector<std::string> accepted;
    // Rejected entries count towards the 64 examined, so if the first 64 are folders, a file in
    // place 65 is never reached. The scan also stops at the eighth accepted path.
    for (std::size_t i = 0; i < entries.size() && i < maxDropEntriesExamined && accepted.size() < maxDroppedPaths;
         ++i) {
        const std::u16string& path = entries[i];
        // Refusing the empty path first makes path[0] below valid; the drive form checks its own
        // length before reading further.
        if (path.empty() || path.size() > maxDroppedPathUnits || path.find(u'\0') != std::u16string::npos)
            continue;
        const bool form = driveForm ? path.size() >= 3 && path[1] == u':' && path[2] == u'\\' : path[0] == u'/';
        if (!form)
            continue;
        // Asked last, so only paths of acceptable length and form are inspected. Folders, links,
        // network drives and missing paths all drop out here.
        if (inspect(path) != DroppedObject::file)
            continue;
        accepted.push_back(Utf16ToUtf8(path));
    }
    return accepted;
}

} // namespace quorvane::host
