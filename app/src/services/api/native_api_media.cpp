// NativeApi's file operations: uploads, protected media, message media, attachment and sticker downloads.
#include "services/api/native_api.h"

#include "core/strict_url.h"
#include "core/whole_match.h"
#include "models/model_errors.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "services/http/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Moves files between the disk and the server. An upload builds a multipart form with the CSRF
// token, posts it and lets the reply's status choose between a result and a QvApiException, while
// the byte downloads stream under a size cap. A continuation predicate, checked around the waits,
// abandons work whose session or owner has gone. sendMessageWithMedia sits on top of _upload: it
// stores the files one by one, then sends a JSON action that names the stored paths. The
// AccountFeatureApi methods at the end forward to a parent NativeApi with a bound member id.
const QString uploadUnreachable = QStringLiteral("Impossible d’envoyer le fichier.");
const QString uploadWithoutFile = QStringLiteral("Le serveur n’a pas retourné le fichier.");
const QString uploadFailed = QStringLiteral("L’envoi du fichier a échoué.");
const QString featureTooLarge = QStringLiteral("Fichier trop volumineux.");
const QString featureFailed = QStringLiteral("Envoi du fichier impossible.");
const QString artworkNeedsNameAndImage = QStringLiteral("Ajoutez un nom et au moins une image.");
const QString artworkImageTooLarge = QStringLiteral("Chaque image doit faire au maximum 3 Mio.");
const QString artworkUnreachable = QStringLiteral("Impossible d’envoyer les visuels.");
const QString artworkInvalid = QStringLiteral("Visuels du jeu invalides.");
const QString artworkNotCustom = QStringLiteral("Visuels personnels non confirmés.");
const QString artworkFailed = QStringLiteral("Envoi impossible.");
const QString imageUnreachable = QStringLiteral("Impossible de charger cette image.");
const QString imageUnavailable = QStringLiteral("Image indisponible.");
const QString imageTooLarge = QStringLiteral("Image trop volumineuse.");
const QString imageEmpty = QStringLiteral("Image vide.");
const QString notProtectedMedia = QStringLiteral("Média protégé invalide.");
const QString sessionExpired = QStringLiteral("Session expirée.");
const QString badSpoilers = QStringLiteral("Le masquage des images est invalide.");
const QString notConfirmed =
    QStringLiteral("Le serveur n’a pas confirmé cet envoi. Le message est conservé pour une nouvelle tentative.");
const QString badSticker = QStringLiteral("Sticker invalide.");

// In bytes, 3145728, the same 3 Mio that artworkImageTooLarge announces, so the two must change
// together. An image of exactly this size is accepted.
constexpr qint64 artworkImageCap = 3 * 1024 * 1024;
// In bytes, 1048576. It is enforced while the sticker streams in, not from a length announced
// beforehand.
constexpr qint64 stickerCap = 1024 * 1024;

// Compared with a path already relative to the base address, hence no leading slash. The closing
// slash matters: without it "uploads/chat-old/x" would pass as "uploads/chat".
const QStringList protectedPrefixes{QStringLiteral("uploads/chat/"), QStringLiteral("uploads/gallery/"),
                                    QStringLiteral("uploads/advertisements/"), QStringLiteral("uploads/stories/"),
                                    QStringLiteral("uploads/server-profiles/")};
// Matched whole rather than as prefixes. The query is not part of the compared path, so
// "api/story-media.php?id=5" matches while "api/story-media.php/x" does not.
const QStringList protectedEndpoints{
    QStringLiteral("api/content-media.php"), QStringLiteral("api/event-media.php"),
    QStringLiteral("api/message-media.php"), QStringLiteral("api/story-media.php"),
    QStringLiteral("api/server-profile-media.php"), QStringLiteral("api/group-icon-media.php"),
    QStringLiteral("api/server-post-media.php"), QStringLiteral("api/study-media.php")};

// A reply value read as text: absent or null gives none; any other kind breaks the reply's format.
std::optional<QString> textAt(const qv::Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    // A number such as 404 is not converted to text. The QvFormatError passes uncaught through
    // errorText and the upload that called it.
    if (!it->is_string())
        throw QvFormatError(QStringLiteral("Réponse du serveur invalide."));
    return qv::toQString(*it);
}

// The server's own "error" text wins; the fallback serves when there is no reply map, or when its
// "error" is absent or null.
QString errorText(const std::optional<qv::Json>& reply, const QString& fallback)
{
    if (reply) {
        if (auto error = textAt(*reply, "error"))
            return *error;
    }
    return fallback;
}

// Form fields are plain text, so a string goes out without the quotes its JSON dump would carry,
// while a number such as 42 becomes the two characters 42.
QByteArray fieldValue(const qv::Json& value)
{
    if (value.is_string())
        return QByteArray::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    return qv::dumpJson(value);
}

// Appends after whatever the form already holds, in the iteration order of the JSON object, so
// callers place their fixed fields first.
void addFields(MultipartForm& form, const qv::Json& fields)
{
    for (const auto& [key, value] : fields.items())
        form.addField(QString::fromStdString(key), fieldValue(value));
}

// Works on the text of the path without reading the disk: "/tmp/a/photo.png" gives "photo.png",
// and a path ending in a slash gives an empty name.
QString lastSegment(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Chains the caller's predicate after another; both must answer true.
std::function<bool()> both(std::function<bool()> first, std::function<bool()> second)
{
    // With no second predicate the first is handed back as it is, and may itself be empty.
    if (!second)
        return first;
    // An empty first predicate counts as true. The second is not called once the first has
    // answered false, so a caller's predicate does not run for an account that has already ended.
    return [first = std::move(first), second = std::move(second)] { return (!first || first()) && second(); };
}

}  // namespace

// An absolute address is returned unchanged, even when it names another host; anything else is
// resolved against _baseUri. With a base path of "/app/", "uploads/chat/a.png" becomes
// "/app/uploads/chat/a.png". Callers about to use the member's session must therefore ask
// isProtectedMedia first.
QUrl NativeApi::mediaUri(const QString& path) const
{
    const QUrl parsed(path, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed;
    return _baseUri.resolved(QUrl(path));
}

// Decides whether an address may be fetched with the member's session: it must share the server's
// origin, lie under the base path and match one of the two lists above. authenticatedMediaBytes
// refuses on false, and downloadMediaFile then does without the session's client.
bool NativeApi::isProtectedMedia(const QString& path) const
{
    // Dot segments are resolved first, so "uploads/chat/../x" is judged where it really points.
    const QUrl address = mediaUri(path).adjusted(QUrl::NormalizePathSegments);
    // Any other scheme is refused, and so is an address that carries a user name or password,
    // before origins are compared.
    if ((address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
        || qv::hasUserInfo(address))
        return false;
    if (!qv::sameOrigin(address, _baseUri))
        return false;
    // Both paths are taken in encoded form, so an escaped slash (%2F) stays escaped and cannot
    // pass for a real separator in the comparisons below.
    const QString full = address.path(QUrl::FullyEncoded);
    const QString basePath = _baseUri.path(QUrl::FullyEncoded);
    if (!full.startsWith(basePath))
        return false;
    // With a base path of "/app/", "/app/uploads/chat/a.png" leaves "uploads/chat/a.png". This
    // relies on the base path ending in a slash: with "/app" the rest would begin with "/" and
    // match neither list.
    const QString relative = full.mid(basePath.size());
    for (const QString& prefix : protectedPrefixes) {
        if (relative.startsWith(prefix))
            return true;
    }
    return protectedEndpoints.contains(relative);
}

// Stores one file through upload.php and returns the "url" found in the reply's "media" object.
// The predicate is asked before the form is built, just before sending and once the reply is in,
// so a cancelled caller gets an exception instead of a path.
QCoro::Task<QString> NativeApi::_upload(QString kind, QString filePath, QString fileField, UploadOptions options)
{
    const std::function<bool()> shouldContinue = options.shouldContinue;
    _requireContinuation(shouldContinue);
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    form.addField(QStringLiteral("kind"), kind.toUtf8());
    addFields(form, options.extraFields);
    form.addFilePath(fileField, filePath, options.filename.value_or(lastSegment(filePath)));
    _requireContinuation(shouldContinue);

    QCoro::Task<HttpResponse> sent =
        _postForm(QStringLiteral("upload.php"), std::move(form), uploadUnreachable, options.cancelToken);
    const std::optional<HttpResponse> response = co_await sent;
    _requireContinuation(shouldContinue);

    // When the body yields no map, an empty object stands in. A success then ends in
    // uploadWithoutFile and a refusal in uploadFailed, with no special case for either.
    const qv::Json reply = _responseMap(response->body).value_or(qv::Json::object());
    // A response without a status is judged as 500 and so takes the failure path, while the
    // exception below still carries the absent status.
    const int status = response->status.value_or(500);
    if (status >= 200 && status <= 299) {
        const auto media = reply.find("media");
        if (media != reply.end() && media->is_object()) {
            // An empty address counts as a missing one, since callers use the returned path to
            // attach the file.
            if (auto url = textAt(*media, "url"); url && !url->isEmpty())
                co_return *url;
        }
        throw QvApiException(uploadWithoutFile);
    }
    throw QvApiException(errorText(reply, uploadFailed), response->status);
}

// Sends one file to a named endpoint and returns the whole reply map for the caller to read.
// Unlike _upload, it measures the file first, so one outside the limits costs no request.
QCoro::Task<qv::Json> NativeApi::_featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                                std::function<bool()> shouldContinue)
{
    _requireContinuation(shouldContinue);
    const QFileInfo file(filePath);
    // A missing path or a folder counts as zero bytes, so the single range test refuses it
    // together with an empty file. A file of exactly sizeCap bytes passes.
    const qint64 size = file.isFile() ? file.size() : 0;
    if (size < 1 || size > sizeCap)
        throw QvApiException(featureTooLarge, 422);
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    addFields(form, fields);
    // The bug report endpoint receives its file under another field name than the other endpoints,
    // so the name is derived from the endpoint here.
    const QString fileField =
        endpoint == QLatin1String("bug-report-media.php") ? QStringLiteral("screenshot") : QStringLiteral("file");
    form.addFilePath(fileField, filePath, lastSegment(filePath));
    _requireContinuation(shouldContinue);

    QCoro::Task<HttpResponse> sent = _postForm(endpoint, std::move(form), uploadUnreachable);
    const std::optional<HttpResponse> response = co_await sent;
    _requireContinuation(shouldContinue);

    const std::optional<qv::Json> reply = _responseMap(response->body);
    const int status = response->status.value_or(500);
    // A 2xx without a readable map also falls through to the throw, so the exception can carry a
    // status such as 200.
    if (status >= 200 && status <= 299 && reply)
        co_return *reply;
    throw QvApiException(errorText(reply, featureFailed), response->status);
}

// Sends a game's icon, its banner or both in one form. Names and sizes are checked before anything
// is sent, so one unfit image refuses the whole request instead of leaving half of it stored.
QCoro::Task<GameActivityArtwork> NativeApi::_gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                               std::optional<QString> bannerPath,
                                                               std::optional<qint64> expectedUserId,
                                                               std::function<bool()> shouldContinue)
{
    _requireContinuation(shouldContinue);
    // The name returned by safeGameName, not the title as given, is what gets measured and sent.
    // The limit of 80 counts UTF-16 units, so an emoji outside the basic plane uses two.
    const std::optional<QString> name = GameActivityArtwork::safeGameName(qv::toStd(title));
    if (!name || name->size() > 80 || (!iconPath && !bannerPath))
        throw QvApiException(artworkNeedsNameAndImage, 422);
    MultipartForm form;
    form.addField(QStringLiteral("csrf"), _csrfToken.toUtf8());
    form.addField(QStringLiteral("title"), name->toUtf8());
    // Left out when the caller has no member to name; the account-bound method below supplies its
    // own id.
    if (expectedUserId)
        form.addField(QStringLiteral("expected_user_id"), QByteArray::number(*expectedUserId));
    const std::pair<QString, std::optional<QString>> images[] = {{QStringLiteral("icon"), iconPath},
                                                                 {QStringLiteral("banner"), bannerPath}};
    // An image that was not given is skipped without error, as the test above has made sure that
    // at least one path is present.
    for (const auto& [field, path] : images) {
        if (!path)
            continue;
        const QFileInfo file(*path);
        const qint64 size = file.isFile() ? file.size() : 0;
        if (size < 1 || size > artworkImageCap)
            throw QvApiException(artworkImageTooLarge, 422);
        form.addFilePath(field, *path, lastSegment(*path));
    }
    _requireContinuation(shouldContinue);

    QCoro::Task<HttpResponse> sent =
        _postForm(QStringLiteral("game-artwork-upload.php"), std::move(form), artworkUnreachable);
    const std::optional<HttpResponse> response = co_await sent;
    _requireContinuation(shouldContinue);

    const std::optional<qv::Json> reply = _responseMap(response->body);
    const int status = response->status.value_or(500);
    if (status >= 200 && status <= 299 && reply) {
        const auto value = reply->find("artwork");
        // A reply without "artwork" is read as JSON null, which avoids dereferencing the end
        // iterator.
        const auto artwork = GameActivityArtwork::tryFromJson(value != reply->end() ? *value : qv::Json());
        if (!artwork)
            throw QvApiException(artworkInvalid);
        // A success status is not enough: artwork from a provider other than "custom" is refused
        // as unconfirmed, even though it could be read.
        if (artwork->provider() != QLatin1String("custom"))
            throw QvApiException(artworkNotCustom);
        co_return *artwork;
    }
    throw QvApiException(errorText(reply, artworkFailed), response->status);
}

// Streams an address through the session's client and gathers it in memory. It does not judge the
// address itself, so callers check it beforehand, with isProtectedMedia or a strict path pattern.
QCoro::Task<QByteArray> NativeApi::_featureBytes(QUrl address, qint64 sizeCap, std::optional<qint64> expectedUserId,
                                                 std::function<bool()> shouldContinue)
{
    _requireContinuation(shouldContinue);
    HttpRequest request;
    request.url = address;
    // There is no form here, so the expected member travels in a header, written in decimal
    // digits.
    if (expectedUserId)
        request.headers.append({"X-Quorvane-Expected-User", QByteArray::number(*expectedUserId)});
    // This copy keeps the client alive across the waits below, even if _client is replaced in the
    // meantime.
    const std::shared_ptr<HttpClient> client = _client;
    std::unique_ptr<HttpStream> stream;
    try {
        stream = co_await client->openStream(std::move(request));
    } catch (const HttpError&) {
    }
    // An HttpError while opening leaves the stream empty, so both cases end in the same message,
    // with no status because no response was obtained.
    if (!stream)
        throw QvApiException(imageUnreachable);

    // Exactly 200 is required: a 204 has no image and a 206 would be only a part of one.
    if (stream->status() != 200) {
        // Read a refused body to its end rather than keeping it, so the connection is released cleanly.
        try {
            while (co_await stream->next()) {
            }
        } catch (const HttpError&) {
        }
        throw QvApiException(imageUnavailable, stream->status());
    }
    QByteArray bytes;
    // A silence longer than the client's receive limit (25 s) ends the stream with a time-out error.
    while (auto chunk = co_await stream->next()) {
        // Asked at each chunk, so a long download stops midway once the session has changed.
        _requireContinuation(shouldContinue);
        // Tested before appending, so the buffer does not grow past the cap. With 1048000 bytes
        // held and a cap of 1048576, a chunk of 1000 would make 1049000 and is refused.
        if (bytes.size() + chunk->size() > sizeCap)
            throw QvApiException(imageTooLarge, 422);
        bytes.append(*chunk);
    }
    stream.reset();
    _requireContinuation(shouldContinue);
    if (bytes.isEmpty())
        throw QvApiException(imageEmpty, 422);
    co_return bytes;
}

// Fetches protected media into memory with the member's session. The address test comes first
// because _featureBytes would send the request wherever it is told.
QCoro::Task<QByteArray> NativeApi::authenticatedMediaBytes(QString path, qint64 limit)
{
    if (!isProtectedMedia(path))
        throw QvApiException(notProtectedMedia, 422);
    const qint64 generation = _sessionGeneration;
    QPointer<NativeApi> self(this);
    // Turns false once the client is destroyed or its session number has moved on, say from 4 to
    // 5, so bytes asked for in one session are not delivered in the next. The pointer is tested
    // first because the number lives in the client.
    auto sameSession = [self, generation] { return self && self->_sessionGeneration == generation; };
    co_return co_await _featureBytes(mediaUri(path), limit, std::nullopt, sameSession);
}

QCoro::Task<void> NativeApi::sendMessageWithMedia(QvRoom room, QString body, QStringList attachmentFiles,
                                                  QStringList imageFiles, std::optional<qint64> replyToMessageId,
                                                  SendMediaOptions options)
{
    // Checked before the first upload, so a bad index leaves nothing stored on the server. With
    // three images the valid indices are 0 to 2, and 3 is refused.
    for (const int index : options.spoilerImageIndices) {
        if (index < 0 || index >= imageFiles.size())
            throw QvApiException(badSpoilers, 422);
    }
    // The client may be destroyed while an upload or the caller's callback is awaited, so this
    // pointer is tested before members are used again.
    QPointer<NativeApi> self(this);
    const std::function<bool()> shouldContinue = options.shouldContinue;

    // Images first, then attachments, one file at a time.
    QStringList imagePaths;
    QStringList attachmentPaths;
    // One loop body serves both kinds: the references below select the files, names, known uploads
    // and output list of the current pass. Indices restart at 0 for attachments.
    for (int pass = 0; pass < 2; ++pass) {
        const bool images = pass == 0;
        const QStringList& files = images ? imageFiles : attachmentFiles;
        const QStringList& names = images ? options.imageNames : options.attachmentNames;
        const std::map<int, QString>& uploaded = images ? options.uploadedImages : options.uploadedAttachments;
        QStringList& paths = images ? imagePaths : attachmentPaths;
        for (int i = 0; i < files.size(); ++i) {
            _requireContinuation(shouldContinue);
            if (!self)
                throw QvApiException(interruptedMessage);
            // A file stored by an earlier attempt is reused by its index, without a new upload and
            // without calling onMediaUploaded again.
            if (const auto known = uploaded.find(i); known != uploaded.end()) {
                paths.append(known->second);
                continue;
            }
            UploadOptions upload;
            // The list of names may be shorter than the files: with two names for three files, the
            // third is named after its path by _upload.
            upload.filename = i < names.size() ? std::optional<QString>(names[i]) : std::nullopt;
            upload.cancelToken = options.cancelToken;
            upload.shouldContinue = shouldContinue;
            const QString kind = images ? QStringLiteral("chat_image") : QStringLiteral("chat_attachment");
            const QString field = images ? QStringLiteral("image") : QStringLiteral("file");
            const QString path = co_await _upload(kind, files[i], field, upload);
            // Runs before the message is sent, so a caller can note the path and hand it back in
            // uploadedImages or uploadedAttachments if a later step fails.
            if (options.onMediaUploaded)
                co_await options.onMediaUploaded(images, i, path);
            paths.append(path);
        }
    }
    // Needed again after the loop: the last callback may have outlived the client, and with no
    // files at all the checks inside were not reached.
    _requireContinuation(shouldContinue);
    if (!self)
        throw QvApiException(interruptedMessage);

    auto textList = [](const QStringList& list) {
        qv::Json array = qv::Json::array();
        for (const QString& item : list)
            array.push_back(qv::toStd(item));
        return array;
    };
    qv::Json fields = qv::Json::object();
    fields["type"] = qv::toStd(room.type());
    fields["room_id"] = room.id();
    fields["body"] = qv::toStd(body.trimmed());
    fields["image_paths"] = textList(imagePaths);
    if (!options.spoilerImageIndices.empty()) {
        QStringList spoilers;
        // An index in imageFiles is also an index in imagePaths, because each image, new or
        // already stored, appended exactly one path in order. Paths a, b, c with indices 0 and 2
        // give a, c.
        for (int i = 0; i < imagePaths.size(); ++i) {
            if (options.spoilerImageIndices.count(i))
                spoilers.append(imagePaths[i]);
        }
        fields["spoiler_image_paths"] = textList(spoilers);
    }
    fields["attachment_paths"] = textList(attachmentPaths);
    if (replyToMessageId)
        fields["reply_to_message_id"] = *replyToMessageId;
    if (options.clientMessageId)
        fields["client_message_id"] = qv::toStd(*options.clientMessageId);

    ActionOptions action;
    action.cancelToken = options.cancelToken;
    action.shouldContinue = shouldContinue;
    // Spoilers go through an action of their own, chosen by the same test that adds
    // "spoiler_image_paths", so the name and the fields agree.
    const QString name =
        options.spoilerImageIndices.empty() ? QStringLiteral("send_message") : QStringLiteral("send_message_spoiler");
    const qv::Json reply = co_await _action(name, std::move(fields), std::move(action));
    // Only a send that carries a client id needs proof; without one, the reply is not examined
    // further.
    if (!options.clientMessageId)
        co_return;
    std::optional<qint64> id;
    // "message_id" takes precedence: when the key is present, even as null, the id inside
    // "message" is not consulted.
    if (const auto messageId = reply.find("message_id"); messageId != reply.end()) {
        id = qvNullableInt(*messageId);
    } else if (const auto message = reply.find("message"); message != reply.end() && message->is_object()) {
        if (const auto inner = message->find("id"); inner != message->end())
            id = qvNullableInt(*inner);
    }
    // A reply that names no positive id is treated as a failed send, so a caller that keeps its
    // message for another attempt does not drop it too early.
    if (!id || *id < 1)
        throw QvApiException(notConfirmed);
}

// Protected media is fetched with the session's client; other addresses get a null client and the
// opposite flag, which keeps the session away from foreign hosts. The result is discarded with a
// 401 if the session changed during the download.
QCoro::Task<AttachmentDownload> NativeApi::downloadMediaFile(QString path, QString fileName)
{
    const qint64 generation = _sessionGeneration;
    const bool isProtected = isProtectedMedia(path);
    QPointer<NativeApi> self(this);
    AttachmentDownloadService service(isProtected ? _client : nullptr, !isProtected);
    AttachmentDownload download = co_await service.fetch(mediaUri(path).toString(QUrl::FullyEncoded), fileName);
    if (!self || self->_sessionGeneration != generation)
        throw QvApiException(sessionExpired, 401);
    co_return download;
}

// Returns the path of a file in a fresh temporary folder. The path is checked, the bytes are
// fetched under the cap, and only then is the disk touched.
QCoro::Task<QString> NativeApi::downloadStickerImage(QString path)
{
    // The whole path must match, so neither dot segments nor another host can slip into the
    // address resolved below, and the extension is one of three known values.
    static const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("uploads/stickers/[a-f0-9]{48}\\.(png|gif|webp)"));
    if (!qv::wholeMatch(pattern, path))
        throw QvApiException(badSticker, 422);
    const QByteArray bytes = co_await _featureBytes(_baseUri.resolved(QUrl(path)), stickerCap);

    // Qt replaces the XXXXXX with a unique suffix, so two downloads at once do not share a folder.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorvane-sticker-XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The pattern guarantees a dot; adding 1 skips it, so a path ending in ".webp" gives "webp".
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    const QString filePath = folder.filePath(QStringLiteral("sticker.") + extension);
    QFile file(filePath);
    // The folder is removed with everything in it when the write fails (QTemporaryDir's destructor).
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write the sticker file");
    file.close();
    // Must stay after the successful write. From here on the folder outlives this function, and
    // deleting it is left to whoever receives the path.
    folder.setAutoRemove(false);
    co_return filePath;
}

// The account-bound twins: the parent's operation with this member's id and this client's continuation.

QCoro::Task<QString> AccountFeatureApi::_upload(QString kind, QString filePath, QString fileField, UploadOptions options)
{
    const QPointer<NativeApi> parent = _parent;
    if (!parent)
        throw QvApiException(interruptedMessage);
    // Written over the caller's fields, so an "expected_user_id" already present is replaced by
    // the bound one.
    options.extraFields["expected_user_id"] = _expectedUserId;
    // This client's own continuation is asked first, then the caller's, at each check the parent
    // makes.
    options.shouldContinue = both(_continuation, options.shouldContinue);
    co_return co_await parent->_upload(std::move(kind), std::move(filePath), std::move(fileField), std::move(options));
}

QCoro::Task<qv::Json> AccountFeatureApi::_featureUpload(QString endpoint, QString filePath, qv::Json fields,
                                                        qint64 sizeCap, std::function<bool()> shouldContinue)
{
    const QPointer<NativeApi> parent = _parent;
    if (!parent)
        throw QvApiException(interruptedMessage);
    // As in _upload, the bound id replaces one the caller may have put in the fields.
    fields["expected_user_id"] = _expectedUserId;
    co_return co_await parent->_featureUpload(std::move(endpoint), std::move(filePath), std::move(fields), sizeCap,
                                              both(_continuation, std::move(shouldContinue)));
}

// The member id parameter is unnamed because it is ignored: the parent receives the bound id
// whatever the caller passes.
QCoro::Task<GameActivityArtwork> AccountFeatureApi::_gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                                       std::optional<QString> bannerPath,
                                                                       std::optional<qint64>,
                                                                       std::function<bool()> shouldContinue)
{
    const QPointer<NativeApi> parent = _parent;
    if (!parent)
        throw QvApiException(interruptedMessage);
    co_return co_await parent->_gameArtworkUpload(std::move(title), std::move(iconPath), std::move(bannerPath),
                                                  _expectedUserId, both(_continuation, std::move(shouldContinue)));
}

// Here too the id passed in is ignored; the parent sends the bound one in its request header.
QCoro::Task<QByteArray> AccountFeatureApi::_featureBytes(QUrl address, qint64 sizeCap, std::optional<qint64>,
                                                         std::function<bool()> shouldContinue)
{
    const QPointer<NativeApi> parent = _parent;
    if (!parent)
        throw QvApiException(interruptedMessage);
    co_return co_await parent->_featureBytes(std::move(address), sizeCap, _expectedUserId,
                                             both(_continuation, std::move(shouldContinue)));
}
