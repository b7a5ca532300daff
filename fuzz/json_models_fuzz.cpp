// The JSON model readers on a server reply: the document either parses or fails with JsonError, and every
// reader either builds its record or fails with the model errors its callers catch; nothing else escapes.
#include "fuzz_check.h"

#include "core/json.h"
#include "models/content_audience.h"
#include "models/group_call_presence.h"
#include "models/qv_models.h"
#include "models/server_workspace.h"
#include "models/theme_documents.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace {

// Runs one reader; its documented failures are answers too.
void read(const std::function<void()>& reader)
{
    try {
        reader();
    } catch (const QvTypeError&) {
    } catch (const QvFormatError&) {
    }
}

void readAll(const qv::Json& value)
{
    read([&] { QvUser::fromJson(value); });
    read([&] { QvRoom::fromJson(value, QStringLiteral("direct")); });
    read([&] { QvRoom::fromJson(value, QStringLiteral("group")); });
    read([&] { QvRoom::fromJson(value, QStringLiteral("channel")); });
    read([&] { QvMessage::fromJson(value); });
    read([&] { QvMessageReply::fromJson(value); });
    read([&] { QvPoll::fromJson(value); });
    read([&] { QvPollOption::fromJson(value); });
    read([&] { QvContentAudience::fromJson(value); });
    read([&] { GroupCallPresence::fromJson(value); });
    read([&] { QvServerWorkspace::fromRooms(value); });
    read([&] { QvCustomTheme::fromJson(value); });
    read([&] { QvChannelTheme::fromJson(value); });
    read([&] { QvProfileTheme::fromJson(value); });
    read([&] { QvProfileConnection::parse(value); });
    read([&] { QvLiveChannel::parse(value); });
    read([&] { GameActivityArtwork::parseSteamAppId(value); });
    read([&] { GameActivityArtwork::parseArtworkKey(value); });
    read([&] { GameActivityArtwork::fromPresenceJson(value); });
    qvBool(value);
    qvNullableInt(value);
    qvInt(value);
    qvActivityDate(value);
    qvTextForm(value);
    if (value.is_string())
        qvParseIsoUtc(QString::fromStdString(value.get<std::string>()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<qv::Json> document = qv::tryParseJson(bytes);
    if (!document)
        return 0;
    readAll(*document);
    // Replies wrap their records in lists and maps: each element is read on its own as well.
    if (document->is_array() || document->is_object()) {
        for (const auto& element : *document)
            readAll(element);
    }
    // What was read is written back and read again unchanged.
    const QByteArray written = qv::dumpJson(*document);
    const std::optional<qv::Json> again = qv::tryParseJson(written);
    check(again && qv::dumpJson(*again) == written);
    return 0;
}
