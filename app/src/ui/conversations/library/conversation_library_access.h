#pragma once
// What one opening of a conversation's media library uses of the application: the currency check of the
// account, session and room it was opened for, the session generation of its client, the page loader and
// the three item actions. `ConversationLibraryOpening` builds it over the controller; tests give functions.
#include "core/clock.h"
#include "core/json.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace qv::conversations::library {

struct ConversationLibraryAccess
{
    qv::Clock* clock = nullptr;
    // The opening still stands: opener shown, signed in as the same member in the same session, the room
    // still among the member's rooms.
    std::function<bool()> current;
    // The session generation the library's client reports now.
    std::function<qint64()> sessionGeneration;
    // The client's identity: a library given another client starts again.
    const void* client = nullptr;
    // "conversation_media_library" with the request's fields; gives the reply.
    std::function<QCoro::Task<qv::Json>(qv::Json request)> loadPage;
    // The image provider's source of an accepted address.
    std::function<QUrl(const QString& address)> imageSource;
    // The item with its accepted address as `url`.
    std::function<void(qv::Json item)> open;
    std::function<void(qv::Json item)> download;
    std::function<void(qint64 messageId)> openMessage;
};

} // namespace qv::conversations::library
