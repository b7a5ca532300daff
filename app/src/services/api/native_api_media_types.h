#pragma once
// Arguments and results of the server client's file operations (uploads, protected media, downloads).
#include "core/json.h"
#include "models/game_activity_artwork.h"
#include "services/api/attachment_download.h"
#include "services/http/http_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QvRoom;
class QvUser;

inline constexpr qint64 defaultMediaBytesLimit = 16 * 1024 * 1024;

struct UploadOptions
{
    std::optional<HttpCancelToken> cancelToken;
    qv::Json extraFields = qv::Json::object();  // sent after "kind", in their order
    std::optional<QString> filename;            // else the last segment of the file's path
    std::function<bool()> shouldContinue;
};

// Told of each file uploaded by sendMessageWithMedia: image (true) or attachment, its index in its own
// list, and the stored media path; awaited before the next upload.
using MediaUploadedCallback = std::function<QCoro::Task<void>(bool isImage, int index, QString path)>;

struct SendMediaOptions
{
    QStringList attachmentNames;
    QStringList imageNames;
    std::set<int> spoilerImageIndices;
    std::map<int, QString> uploadedAttachments;  // files already on the server, by index
    std::map<int, QString> uploadedImages;
    std::optional<QString> clientMessageId;
    MediaUploadedCallback onMediaUploaded;
    std::optional<HttpCancelToken> cancelToken;
    std::function<bool()> shouldContinue;
};

// Upload options carrying only extra form fields.
inline UploadOptions uploadWithFields(qv::Json fields)
{
    UploadOptions options;
    options.extraFields = std::move(fields);
    return options;
}
