#pragma once
// Media handed out by the server: protected images and voice notes read with the session, attachments
// downloaded whole, sticker images.
#include "services/api/attachment_download.h"
#include "services/api/native_api_media_types.h"
#include "services/api/transport/api_channel.h"

class MediaApi
{
public:
    explicit MediaApi(ApiChannel& channel) : _channel(channel) {}

    // A protected media file's bytes (at most `limit`), dropped when the session changes meanwhile.
    QCoro::Task<QByteArray> authenticatedMediaBytes(QString path, qint64 limit = defaultMediaBytesLimit);
    // A whole downloaded attachment; the session's client (and no redirect) for protected media.
    QCoro::Task<AttachmentDownload> downloadMediaFile(QString path, QString fileName);
    // A sticker image of the service in a new temporary folder; answers the file's path. The caller owns
    // the file and its folder.
    QCoro::Task<QString> downloadStickerImage(QString path);
    // The voice note in a new owner-only temporary folder; the caller owns the file and its folder.
    QCoro::Task<QString> voiceNotePlaybackFile(QString mediaPath);

private:
    ApiChannel& _channel;
};
