// The catalogue's file operations: uploads for the account, rooms, community content, servers and the
// soundboard; the feature files (bug-report screenshots, study PDFs, stickers); the voice-note playback file.

#include "services/api/native_api.h"

#include "core/whole_match.h"
#include "models/qv_user.h"
#include "services/http/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

using qv::Json;

namespace {

// The four caps are whole multiples of 1024 x 1024: 3, 20, 1 and 32 times. The screenshot cap is
// shared by upload and download, so raising it changes both directions.
constexpr qint64 kBugReportScreenshotCap = 3'145'728;
constexpr qint64 kStudyPdfCap = 20'971'520;
constexpr qint64 kStickerCap = 1'048'576;
constexpr qint64 kVoiceNoteCap = 33'554'432;

// Matches the prefix followed by exactly 48 lowercase hexadecimal digits. The static is built
// once, on the first call, and the returned reference stays valid afterwards.
const QRegularExpression& screenshotIdPattern()
{
    static const QRegularExpression pattern = qv::wholeRegex(QStringLiteral("bug-report-media:[a-f0-9]{48}"));
    return pattern;
}

// The server's message is used only when it is text. A missing key, null or an object gives the
// fallback, but an empty string is returned as it is.
QString errorOr(const Json& reply, const QString& fallback)
{
    const auto error = reply.find("error");
    return error != reply.end() && error->is_string() ? qv::toQString(*error) : fallback;
}

UploadOptions withFields(Json fields)
{
    UploadOptions options;
    options.extraFields = std::move(fields);
    return options;
}

// The playback file's extension from the media address's path; players expect one they know.
QString voicePlaybackExtension(const QString& addressPath)
{
    // This list is also the set of values that can be returned, so nothing else from the address
    // ends up in the name of the local file.
    static const QStringList known = {QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("mp3"),
                                      QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("webm"),
                                      QStringLiteral("wav")};
    if (!addressPath.contains(QLatin1Char('.')))
        return QStringLiteral("m4a");
    // Takes what follows the last dot of the whole path, not of its last segment. "notes/a.OGG"
    // gives "ogg"; "v1.2/note" gives "2/note", which is not in the list and so becomes "m4a".
    const QString last = addressPath.split(QLatin1Char('.')).constLast().toLower();
    return known.contains(last) ? last : QStringLiteral("m4a");
}

} // namespace

// Returns the response whatever its status, so callers judge the status themselves. Only an
// HttpError is turned into the "unreachable" message; other exceptions pass through unchanged.
QCoro::Task<HttpResponse> NativeApi::_postForm(QString endpoint, MultipartForm form, QString unreachable,
                                               std::optional<HttpCancelToken> cancel)
{
    HttpRequest request;
    request.method = "POST";
    // The endpoint is resolved as a relative address, so the end of the base path matters: "/app/"
    // leads to "/app/api/...", whereas "/app" loses its last segment and leads to "/api/...".
    request.url = _baseUri.resolved(QUrl(QStringLiteral("api/") + endpoint));
    request.multipart = std::move(form);
    // The local shared pointer keeps the client alive while the request is suspended, even if the
    // member is replaced meanwhile. Nothing after the await reads this object any more.
    const std::shared_ptr<HttpClient> client = _client;
    std::optional<HttpResponse> response;
    try {
        QCoro::Task<HttpResponse> sent = client->send(std::move(request), std::move(cancel));
        response = co_await sent;
    } catch (const HttpError&) {
    }
    // Still empty only when the catch above swallowed an HttpError.
    if (!response)
        throw QvApiException(unreachable);
    co_return std::move(*response);
}

// Passes the status on untested and turns a body that is not a map into an empty object. Callers
// can then look for "user" or "error" without first checking what kind of body came back.
QCoro::Task<NativeApi::UploadReply> NativeApi::postUploadForm(MultipartForm form, QString unreachable)
{
    QCoro::Task<HttpResponse> sent = _postForm(QStringLiteral("upload.php"), std::move(form), std::move(unreachable));
    const HttpResponse response = co_await sent;
    UploadReply reply;
    reply.status = response.status;
    reply.body = _responseMap(response.body).value_or(Json::object());
    co_return reply;
}

// ---- account ----

QCoro::Task<QvUser> NativeApi::uploadProfileMedia(QString filePath, bool avatar)
{
    // Its own request: no continuation, no session test and no re-send after 419.
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    form.addField(QStringLiteral("kind"), avatar ? QByteArray("avatar") : QByteArray("banner"));
    // Only the file name goes along with the content, not the local folders that lead to it.
    form.addFilePath(QStringLiteral("image"), filePath, QFileInfo(filePath).fileName());
    QCoro::Task<UploadReply> sent = postUploadForm(std::move(form), QStringLiteral("Impossible d’envoyer l’image de profil."));
    const UploadReply reply = co_await sent;
    const int status = reply.status.value_or(500);
    if (status >= 200 && status <= 299) {
        // A success status alone is not enough, because the method has to return the updated
        // profile.
        const auto user = reply.body.find("user");
        if (user == reply.body.end() || !user->is_object())
            throw QvApiException(QStringLiteral("Le serveur n’a pas retourné le profil."));
        co_return QvUser::fromJson(*user);
    }
    throw QvApiException(errorOr(reply.body, QStringLiteral("L’envoi de l’image a échoué.")), reply.status);
}

// The id must have the full prefixed form, the same one uploadBugReportScreenshot returns. It is
// checked before the address is built.
QCoro::Task<QByteArray> AccountFeatureApi::bugReportScreenshotBytes(QString screenshotId)
{
    if (!qv::wholeMatch(screenshotIdPattern(), screenshotId))
        throw QvApiException(QStringLiteral("Capture invalide."), 422);
    QUrl address = _baseUri.resolved(QUrl(QStringLiteral("api/bug-report-media.php")));
    QUrlQuery query;
    // Only the part after the colon is sent. The colon stands at index 16, so mid(17) leaves the
    // 48 digits.
    query.addQueryItem(QStringLiteral("id"), screenshotId.mid(screenshotId.lastIndexOf(QLatin1Char(':')) + 1));
    address.setQuery(query);
    QCoro::Task<QByteArray> sent = _featureBytes(address, kBugReportScreenshotCap);
    co_return co_await sent;
}

// Succeeds only when the reply names a screenshot in the form the download method accepts. A
// missing, non-text or malformed path falls through to the one error at the end.
QCoro::Task<QString> AccountFeatureApi::uploadBugReportScreenshot(QString filePath)
{
    QCoro::Task<Json> sent = _featureUpload(QStringLiteral("bug-report-media.php"), filePath, Json::object(),
                                            kBugReportScreenshotCap);
    const Json reply = co_await sent;
    const auto path = reply.find("screenshot_path");
    if (path != reply.end() && path->is_string()) {
        const QString id = qv::toQString(*path);
        if (qv::wholeMatch(screenshotIdPattern(), id))
            co_return id;
    }
    throw QvApiException(QStringLiteral("La capture n’a pas été confirmée par le serveur."));
}

// The class id travels as an extra field beside the file, and the server's reply is handed back
// without being checked here.
QCoro::Task<Json> NativeApi::uploadStudyPdf(QString filePath, qint64 classId)
{
    Json fields = Json::object();
    fields["class_id"] = classId;
    QCoro::Task<Json> sent = _featureUpload(QStringLiteral("study-upload.php"), filePath, std::move(fields), kStudyPdfCap);
    co_return co_await sent;
}

// ---- rooms and messages ----

QCoro::Task<QString> NativeApi::uploadGroupIcon(qint64 conversationId, QString filePath)
{
    Json fields = Json::object();
    fields["conversation_id"] = conversationId;
    QCoro::Task<QString> sent = _upload(QStringLiteral("group_icon"), filePath, QStringLiteral("image"),
                                        withFields(std::move(fields)));
    co_return co_await sent;
}

QCoro::Task<Json> AccountFeatureApi::uploadSticker(QString filePath, QString name, qint64 packId)
{
    // The name is sent as typed, without trimming, so a caller that wants it tidied has to do so
    // first.
    Json fields = Json::object();
    fields["pack_id"] = packId;
    fields["name"] = qv::toStd(name);
    QCoro::Task<Json> sent = _featureUpload(QStringLiteral("sticker-upload.php"), filePath, std::move(fields), kStickerCap);
    co_return co_await sent;
}

// On success the caller owns the file and its folder: nothing here deletes them later. Local file
// problems surface as std::runtime_error, not as QvApiException, so both kinds need handling.
QCoro::Task<QString> NativeApi::voiceNotePlaybackFile(QString mediaPath)
{
    // The download finishes before the folder is created, so a failed download leaves nothing on
    // disk.
    QCoro::Task<QByteArray> fetched = authenticatedMediaBytes(mediaPath, kVoiceNoteCap);
    const QByteArray bytes = co_await fetched;

    // A new folder of our own (owner-only, unique name), removed with its content when the write fails.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorvane-voice-playback-XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error("cannot create the voice-note folder");
    // The extension is read from the path of the resolved address, so a query string behind the
    // file name does not disturb it.
    const QString filePath =
        folder.filePath(QStringLiteral("voice.") + voicePlaybackExtension(mediaUri(mediaPath).path()));
    QFile file(filePath);
    // The order matters: NewOnly refuses an existing file, and the permissions are narrowed to the
    // owner before the first byte is written. A short write or a failed flush counts as a failure,
    // so a truncated note is not returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write the voice-note file");
    file.close();
    // Kept as the last step, after everything that can throw. Until then the folder's destructor
    // removes it, and since the file was declared later it is destroyed, and so closed, first.
    folder.setAutoRemove(false);
    co_return filePath;
}

// ---- community content ----

QCoro::Task<QString> NativeApi::uploadStoryMedia(QString filePath)
{
    QCoro::Task<QString> sent = _upload(QStringLiteral("story_media"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

// Success is judged by the status alone; the body is read only for an error message. An empty
// return therefore means that a 2xx status came back.
QCoro::Task<void> NativeApi::uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience)
{
    if (!audience.isValid())
        throw QvApiException(QStringLiteral("Sélectionnez au moins un serveur."), 422);
    const Json wire = audience.toJson();
    // Published in this one request: no member id, continuation, re-sign-in or confirmation here.
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    form.addField(QStringLiteral("kind"), QByteArray("gallery"));
    form.addField(QStringLiteral("caption"), caption.trimmed().toUtf8());
    form.addField(QStringLiteral("visibility"), audience.visibility.toUtf8());
    // The server ids go out as one field holding a JSON array as text, since form fields carry
    // bytes and not nested values.
    form.addField(QStringLiteral("audience_server_ids"),
                  qv::dumpJson(wire.value("audience_server_ids", Json::array())));
    form.addFilePath(QStringLiteral("image"), filePath, QFileInfo(filePath).fileName());
    QCoro::Task<UploadReply> sent = postUploadForm(std::move(form), QStringLiteral("Impossible de publier l’image."));
    const UploadReply reply = co_await sent;
    const int status = reply.status.value_or(500);
    if (status < 200 || status > 299)
        throw QvApiException(errorOr(reply.body, QStringLiteral("La publication a échoué.")), reply.status);
}

// The flag only selects the upload kind; the form field is "image" in both cases. The returned
// text is what _upload yields.
QCoro::Task<QString> NativeApi::uploadAdvertisementMedia(QString filePath, bool banner)
{
    QCoro::Task<QString> sent =
        _upload(banner ? QStringLiteral("advertisement_banner") : QStringLiteral("advertisement_icon"), filePath,
                QStringLiteral("image"));
    co_return co_await sent;
}

QCoro::Task<QString> NativeApi::uploadCommunityEventMedia(QString filePath, bool banner)
{
    QCoro::Task<QString> sent =
        _upload(banner ? QStringLiteral("event_banner") : QStringLiteral("event_icon"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

QCoro::Task<QString> NativeApi::uploadCommunityTeamIcon(QString filePath)
{
    QCoro::Task<QString> sent = _upload(QStringLiteral("team_icon"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

QCoro::Task<QString> NativeApi::uploadCommunityMedia(QString filePath, bool entranceSound, qint64 ownerUserId)
{
    // The owner's id goes with the file so that the server can compare it with the signed-in
    // account, while the generation test below covers changes on this side.
    Json fields = Json::object();
    fields["expected_user_id"] = ownerUserId;
    UploadOptions options = withFields(std::move(fields));
    // The upload stops when the member signs out or changes account meanwhile.
    const qint64 generation = _sessionGeneration;
    const QPointer<NativeApi> self(this);
    // Compares the present session number with the one noted at the start: begun at 7, the upload
    // goes on while it is still 7 and stops at 8. The pointer is tested first because it becomes
    // null once this object is destroyed.
    options.shouldContinue = [self, generation] { return self && self->_sessionGeneration == generation; };
    // The flag changes two things together: the upload kind, and the form field, which is "file"
    // for sound and "image" for a picture.
    QCoro::Task<QString> sent =
        _upload(entranceSound ? QStringLiteral("voice_entrance_audio") : QStringLiteral("server_tag_icon"), filePath,
                entranceSound ? QStringLiteral("file") : QStringLiteral("image"), std::move(options));
    co_return co_await sent;
}

// ---- servers ----

QCoro::Task<QString> NativeApi::uploadServerMedia(QString filePath, bool banner)
{
    QCoro::Task<QString> sent =
        _upload(banner ? QStringLiteral("server_banner") : QStringLiteral("server_icon"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

QCoro::Task<QString> NativeApi::uploadServerPostMedia(QString filePath, bool banner, qint64 serverId)
{
    // The post's server travels as an extra field, unlike in uploadServerMedia, which sends the
    // picture with no server id.
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<QString> sent = _upload(banner ? QStringLiteral("post_banner") : QStringLiteral("post_logo"), filePath,
                                        QStringLiteral("image"), withFields(std::move(fields)));
    co_return co_await sent;
}

QCoro::Task<QString> AccountFeatureApi::uploadServerProfileAvatar(qint64 serverId, QString filePath)
{
    Json fields = Json::object();
    fields["server_id"] = serverId;
    QCoro::Task<QString> sent = _upload(QStringLiteral("server_profile_avatar"), filePath, QStringLiteral("image"),
                                        withFields(std::move(fields)));
    co_return co_await sent;
}

// ---- soundboard ----

QCoro::Task<Json> NativeApi::uploadSoundboardAudio(QString filePath)
{
    QCoro::Task<QString> sent = _upload(QStringLiteral("soundboard_audio"), filePath, QStringLiteral("file"));
    const QString stored = co_await sent;
    Json result = Json::object();
    result["file_path"] = qv::toStd(stored);
    // The type is worked out from the local file passed in, not from the stored path that the
    // server returned.
    result["mime_type"] = qv::toStd(soundboardMimeType(filePath));
    co_return result;
}
