#pragma once
// Everything the message media views use of the application: the image source of the provider, the
// server client's media operations, the signed-in member and session, the save dialog and streamer mode.
// `over` builds it over the application controller; tests give functions of their own.
#include "core/json.h"
#include "l10n/translation_key.h"
#include "services/api/attachment_download.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AppController;

namespace qv::conversations::media {

struct MessageMediaAccess
{
    // The image provider's source for a media path or address (empty when it may not be shown).
    std::function<QUrl(const QString& path)> imageSource;
    // A media path as a full address of the server (an address with a scheme stays as it is).
    std::function<QString(const QString& path)> address;
    std::function<QUrl()> serverBase;
    // The signed-in member (0 when none), the session generation and the server client now in use.
    std::function<qint64()> memberId;
    std::function<qint64()> sessionGeneration;
    std::function<const void*()> client;
    // The undecoded bytes of an image (for animated ones).
    std::function<QCoro::Task<QByteArray>(QString address)> imageBytes;
    std::function<QCoro::Task<AttachmentDownload>(QString address, QString fileName)> downloadMediaFile;
    // "message_image_reveal" for `memberId`, stopped once `stillValid` answers false.
    std::function<QCoro::Task<QString>(qint64 memberId, std::function<bool()> stillValid, qint64 messageId,
                                       qint64 imageId)>
        revealMessageImage;
    std::function<QCoro::Task<qv::Json>(QString address)> linkPreview;
    std::function<QCoro::Task<std::optional<QUrl>>(QByteArray bytes, QString title, QString fileName)> saveFile;
    // Whether streamer mode masks private conversations now.
    std::function<bool()> privateMasked;

    static MessageMediaAccess over(AppController* controller);
    // The access of the views made by QML; start-up sets it once.
    static void setDefault(MessageMediaAccess access);
    static const MessageMediaAccess& current();
};

// The save dialog's title: a key, translated when the dialog opens.
inline const QString kSaveFileTitle = QStringLiteral(QV_TR_KEY("Enregistrer le fichier"));

// Downloads a file and lets the member save it; the notices go to `notify` while `context` lives. An empty
// address does nothing; a cancelled save dialog says nothing.
QCoro::Task<void> downloadRemoteFile(MessageMediaAccess access, QPointer<QObject> context, QString address,
                                     QString fileName, std::function<void(QString)> notify);

} // namespace qv::conversations::media
