#pragma once
// What the soundboard dialog asks of the server: the member's sounds (every answer is the whole list), the
// upload of a new file and the creation, change and deletion of a sound. Refusals are the server client's
// QvApiException with the server's French message.
#include "core/json.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class ServerClient;

struct SoundboardServer {
    using Sounds = std::vector<qv::Json>;
    std::function<QCoro::Task<Sounds>()> sounds;
    // The file's server path ("file_path") and MIME type ("mime_type").
    std::function<QCoro::Task<qv::Json>(QString file)> upload;
    std::function<QCoro::Task<Sounds>(QString label, QString filePath, QString mimeType, qint64 sourceMs,
                                      qint64 startMs, qint64 endMs, double volume)>
        create;
    std::function<QCoro::Task<Sounds>(qint64 soundId, QString label, qint64 startMs, qint64 endMs, double volume)>
        update;
    std::function<QCoro::Task<Sounds>(qint64 soundId)> remove;
    // The server's base address, against which stored sound paths resolve.
    std::function<QUrl()> base;

    static SoundboardServer over(ServerClient& api);
};
