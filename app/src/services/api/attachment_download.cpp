/*
 * Downloads one attachment into memory and checks it before handing it over, and separately turns
 * a server's file name into one usable on disk. fetch wraps fetchChecked so that failures leave as
 * AttachmentDownloadException. fetchChecked works in a fixed order: address, redirects, status,
 * announced length, body, then type, so what the headers already rule out is refused before the
 * body is read. For images the bytes decide the type, not the header. sanitizeFileName shares no
 * state with the download.
 */
#include "services/api/attachment_download.h"

#include "core/log.h"
#include "core/strict_url.h"
#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/http/http_client.h"

#include <QHash>
#include <QSet>

namespace {

// These sentences are translation keys: the exception constructor passes them through AppLanguage,
// so the wording follows the language in force when the failure is raised, not when these
// constants are built.
const QString invalidUrlMessage = QStringLiteral(QV_TR_KEY("Le lien de téléchargement est invalide."));
const QString invalidRedirectMessage = QStringLiteral(QV_TR_KEY("La redirection du téléchargement est invalide."));
const QString emptyMessage = QStringLiteral(QV_TR_KEY("Le serveur a retourné un fichier vide."));
const QString tooLargeMessage = QStringLiteral(QV_TR_KEY("Le fichier dépasse la limite de téléchargement de 16 Mo."));
const QString badLengthMessage = QStringLiteral(QV_TR_KEY("Le serveur a annoncé une taille de fichier invalide."));
const QString longerMessage = QStringLiteral(QV_TR_KEY("La taille du fichier reçu ne correspond pas à celle annoncée."));
const QString shorterMessage = QStringLiteral(QV_TR_KEY("Le téléchargement est incomplet. Réessayez."));
const QString timeoutMessage = QStringLiteral(QV_TR_KEY("Le téléchargement a pris trop de temps. Réessayez."));
const QString cancelledMessage = QStringLiteral(QV_TR_KEY("Le téléchargement a été annulé."));
const QString networkMessage = QStringLiteral(QV_TR_KEY("Le téléchargement a échoué. Vérifiez votre connexion."));
const QString invalidImageMessage = QStringLiteral(QV_TR_KEY("Le fichier reçu n’est pas une image valide du format attendu."));

AttachmentDownloadException httpFailure(std::optional<int> status)
{
    const int code = status.value_or(0);
    // The {status} placeholder has to be filled here, because the exception constructor looks its
    // message up without parameters. A missing status is shown and stored as 0.
    const QString message = AppLanguage::current().text(
        QStringLiteral(QV_TR_KEY("Le fichier n’est pas disponible (HTTP {status}).")), {{QStringLiteral("status"), code}});
    return AttachmentDownloadException(AttachmentDownloadFailure::http, message, code);
}

// An extension listed here makes _validatedMime demand matching image bytes, whatever the header
// says. "jpg" and "jpeg" share one type because the byte check knows only "image/jpeg".
const QHash<QString, QString>& imageTypes()
{
    static const QHash<QString, QString> types{{QStringLiteral("png"), QStringLiteral("image/png")},
                                               {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
                                               {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
                                               {QStringLiteral("gif"), QStringLiteral("image/gif")},
                                               {QStringLiteral("webp"), QStringLiteral("image/webp")}};
    return types;
}

// Consulted only when the header gives no usable type, and never compared with the bytes: a
// document's content is not examined.
const QHash<QString, QString>& documentTypes()
{
    static const QHash<QString, QString> types{
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/ogg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")}};
    return types;
}

// Keys must be lower case, since _normalizeMime lowers the type before the lookup. Without
// "image/x-png" and its like, one format would travel under several names.
const QHash<QString, QString>& typeAliases()
{
    static const QHash<QString, QString> aliases{
        {QStringLiteral("image/jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("image/pjpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("image/x-png"), QStringLiteral("image/png")},
        {QStringLiteral("application/x-zip-compressed"), QStringLiteral("application/zip")},
        {QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("audio/wave"), QStringLiteral("audio/wav")},
        {QStringLiteral("audio/x-m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("audio/x-aac"), QStringLiteral("audio/aac")}};
    return aliases;
}

// Each byte goes through quint8 first because char may be signed: 0x89 would otherwise widen to
// 0xFFFFFF89 and overwrite the higher bytes. The caller must have checked that at + 3 lies inside
// the data; the same holds for the shorter readers below.
quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}
quint32 be16(const QByteArray& b, qsizetype at) { return (quint32(quint8(b[at])) << 8) | quint32(quint8(b[at + 1])); }
quint32 le16(const QByteArray& b, qsizetype at) { return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8); }
quint32 le32(const QByteArray& b, qsizetype at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Walks the marker segments that follow the two start bytes, which the caller has already matched,
// until a frame header with plausible values turns up. Reaching the scan data, the end marker or
// the end of the bytes first means no valid header.
std::optional<QString> jpegMime(const QByteArray& b)
{
    // The start-of-frame markers. C4, C8 and CC fall in the same range but are no frame headers
    // (C4 holds Huffman tables, CC arithmetic coding settings), so they are skipped like other
    // segments.
    static const QSet<int> frameMarkers{0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF};
    const qsizetype size = b.size();
    qsizetype p = 2;
    while (true) {
        if (p >= size || quint8(b[p]) != 0xFF)
            return std::nullopt;
        // A marker may be preceded by several 0xFF fill bytes; j stops on the first other byte,
        // which is the marker code.
        qsizetype j = p + 1;
        while (j < size && quint8(b[j]) == 0xFF)
            ++j;
        if (j >= size)
            return std::nullopt;
        const int marker = quint8(b[j]);
        p = j + 1;
        // 00 is no marker, D9 ends the image and DA starts the scan. A frame header has to come
        // before the last two, so the search is over.
        if (marker == 0x00 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        // These markers stand alone without a length field; reading one would take the next
        // marker's bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (p + 1 >= size)
            return std::nullopt;
        const qsizetype length = be16(b, p);
        // The length counts its own two bytes, hence the minimum of 2, and p points at them, so
        // the segment fits only if length is at most size - p.
        if (length < 2 || length > size - p)
            return std::nullopt;
        if (frameMarkers.contains(marker)) {
            // The segment lies inside the data (checked above), so every byte read here exists.
            if (length < 11)
                return std::nullopt;
            // Counted from the marker code at j: length at +1, precision at +3, height at +4,
            // width at +6, component count at +8, then three bytes per component. The length must
            // agree exactly: 8 + 3 * 3 = 17 for three components, and 11 is the least, for one.
            const int precision = quint8(b[j + 3]);
            const int components = quint8(b[j + 8]);
            if (precision < 1 || precision > 16 || components < 1 || components > 4 || length != 8 + 3 * components)
                return std::nullopt;
            if (be16(b, j + 4) == 0 || be16(b, j + 6) == 0)
                return std::nullopt;
            return QStringLiteral("image/jpeg");
        }
        // p still points at the length field, which counts itself, so this lands on the next
        // segment's 0xFF.
        p += length;
    }
}

// Reads the RIFF container: size at 4, "WEBP" at 8, first chunk's tag at 12, its size at 16 and
// its data from 20. Only that first chunk is examined.
std::optional<QString> webpMime(const QByteArray& b)
{
    if (b.size() < 20)
        return std::nullopt;
    if (b.mid(0, 4) != "RIFF" || b.mid(8, 4) != "WEBP")
        return std::nullopt;
    const QByteArray chunk = b.mid(12, 4);
    if (chunk != "VP8 " && chunk != "VP8L" && chunk != "VP8X")
        return std::nullopt;
    // The RIFF size leaves out the first 8 bytes, and 12 of what it counts are "WEBP" and the
    // chunk header. A 10-byte chunk thus needs riff >= 22 and a file of at least 30 bytes. 64-bit
    // values keep riff + 8 from wrapping; bytes after the container are tolerated.
    const quint64 riff = le32(b, 4);
    const quint64 chunkSize = le32(b, 16);
    if (riff < 12 || riff + 8 > quint64(b.size()) || chunkSize > riff - 12)
        return std::nullopt;
    // The extended header has a fixed payload of 10 bytes, so another size means a malformed file.
    if (chunk == "VP8X")
        return chunkSize == 10 ? std::optional<QString>(QStringLiteral("image/webp")) : std::nullopt;
    if (chunk == "VP8L") {
        // 0x2F is the lossless signature, and the top three bits of the fifth data byte are a
        // version that must be 0. A chunk of 5 bytes or more guarantees, through the size checks
        // above, that byte 24 exists.
        if (chunkSize >= 5 && quint8(b[20]) == 0x2F && (quint8(b[24]) & 0xE0) == 0)
            return QStringLiteral("image/webp");
        return std::nullopt;
    }
    // A lossy chunk must open with a key frame (low bit clear), then the start code 9D 01 2A.
    // Width and height use the low 14 bits of their fields, the upper two being scaling, hence the
    // 0x3FFF mask. With chunkSize >= 10 the file has 30 bytes, so reading up to byte 29 stays
    // inside it.
    if (chunkSize >= 10 && (quint8(b[20]) & 0x01) == 0 && b.size() >= 26 && quint8(b[23]) == 0x9D
        && quint8(b[24]) == 0x01 && quint8(b[25]) == 0x2A && (le16(b, 26) & 0x3FFF) != 0 && (le16(b, 28) & 0x3FFF) != 0)
        return QStringLiteral("image/webp");
    return std::nullopt;
}

// Windows gives these names (with any extension) to devices, whatever the folder.
bool isWindowsDeviceName(const QString& name)
{
    static const QRegularExpression device =
        qv::wholeRegex(QStringLiteral("(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])"), QRegularExpression::CaseInsensitiveOption);
    // The first dot counts, not the last: "nul.tar.gz" has the stem "nul". Blanks before the dot
    // are dropped too, so "CON .txt" is recognised as "CON".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QString stem = dot < 0 ? name : name.left(dot);
    while (!stem.isEmpty() && stem.back() == QLatin1Char(' '))
        stem.chop(1);
    return qv::wholeMatch(device, stem);
}

}  // namespace

// Members are initialised in the order of their declaration, so _message is already translated
// when _what copies it. what() points into _what, which lives as long as the exception.
AttachmentDownloadException::AttachmentDownloadException(AttachmentDownloadFailure kind, QString message,
                                                         std::optional<int> detail)
    : _kind(kind), _message(AppLanguage::current().text(message)), _detail(detail), _what(_message.toStdString())
{
}

// Nothing is opened here. The transport and clock are kept as plain pointers and used only when a
// fetch has to make its own client, so they must still exist at that time.
AttachmentDownloadService::AttachmentDownloadService(std::shared_ptr<HttpClient> client, bool followRedirects,
                                                     qint64 connectTimeoutMs, qint64 receiveTimeoutMs,
                                                     QNetworkAccessManager* transport, qv::Clock* clock)
    : _client(std::move(client)),
      _followRedirects(followRedirects),
      _connectTimeoutMs(connectTimeoutMs),
      _receiveTimeoutMs(receiveTimeoutMs),
      _transport(transport),
      _clock(clock)
{
}

// Applied three times in a download: to the address given, to each redirect target and to the
// address that finally answered.
bool AttachmentDownloadService::_validUri(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty() && !qv::hasUserInfo(url);
}

// Joining repeated headers turns two "content-length" lines into one list, which _announcedLength
// then splits and compares.
std::optional<QString> AttachmentDownloadService::_header(const HttpHeaders& headers, const QByteArray& name)
{
    const QList<QByteArray> values = httpHeaderValues(headers, name);
    if (values.isEmpty())
        return std::nullopt;
    const QString joined = QString::fromLatin1(values.join(',')).trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

// "10, 10" gives 10, while "10, 11", "10," and "+10" throw: every part must be plain digits and
// equal to the others. ok stays false when the pattern fails or the number overflows 64 bits, so
// both end in the same refusal.
std::optional<qint64> AttachmentDownloadService::_announcedLength(const HttpHeaders& headers)
{
    const auto header = _header(headers, "content-length");
    if (!header)
        return std::nullopt;
    static const QRegularExpression digits = qv::wholeRegex(QStringLiteral("[0-9]+"));
    std::optional<qint64> length;
    for (const QString& raw : header->split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        bool ok = false;
        const qint64 value = qv::wholeMatch(digits, part) ? part.toLongLong(&ok) : 0;
        if (!ok || value < 0 || (length && *length != value))
            throw AttachmentDownloadException(AttachmentDownloadFailure::invalidLength, badLengthMessage);
        length = value;
    }
    return length;
}

// "Image/JPG; q=1" becomes "image/jpeg". A malformed value, or two types joined by a comma, gives
// none and is then treated like an absent header.
std::optional<QString> AttachmentDownloadService::_normalizeMime(const std::optional<QString>& contentType)
{
    if (!contentType)
        return std::nullopt;
    const QString type = contentType->section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    static const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("[a-z0-9!#$&^_.+-]+/[a-z0-9!#$&^_.+-]+"));
    if (!qv::wholeMatch(pattern, type))
        return std::nullopt;
    return typeAliases().value(type, type);
}

QString AttachmentDownloadService::_validatedMime(const QByteArray& bytes, const QString& fileName,
                                                  const std::optional<QString>& type)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    const std::optional<QString> expected =
        imageTypes().contains(ext) ? std::optional<QString>(imageTypes().value(ext)) : std::nullopt;
    // Either the extension or the header is enough to require an image. "photo.png" holding JPEG
    // bytes throws; "photo.dat" sent as "image/png" but holding a GIF passes as "image/gif", since
    // no extension contradicts it. An image type outside the four known formats throws as well.
    if (expected || (type && type->startsWith(QLatin1String("image/")))) {
        const auto sniffed = _imageHeaderMime(bytes);
        if (sniffed && (!expected || *expected == *sniffed))
            return *sniffed;
        throw AttachmentDownloadException(AttachmentDownloadFailure::invalidImage, invalidImageMessage);
    }
    // "application/octet-stream" says nothing about the content, so the extension decides instead:
    // "report.pdf" then gives "application/pdf", and an unknown extension gives octet-stream
    // again.
    if (type && *type != QLatin1String("application/octet-stream"))
        return *type;
    return documentTypes().value(ext, QStringLiteral("application/octet-stream"));
}

std::optional<QString> AttachmentDownloadService::_imageHeaderMime(const QByteArray& b)
{
    const qsizetype size = b.size();
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length, tag, 13 bytes of data
    // and checksum. The length must be 13 and width and height nonzero; the checksum is not
    // verified.
    if (size >= 33 && quint8(b[0]) == 0x89 && b.mid(1, 7) == QByteArray("PNG\r\n\x1a\n", 7) && be32(b, 8) == 13
        && b.mid(12, 4) == "IHDR" && be32(b, 16) != 0 && be32(b, 20) != 0)
        return QStringLiteral("image/png");
    // 13 bytes cover the 6-byte signature and the 7-byte screen descriptor, whose width and height
    // come first, low byte first.
    if (size >= 13 && (b.startsWith("GIF87a") || b.startsWith("GIF89a")) && le16(b, 6) != 0 && le16(b, 8) != 0)
        return QStringLiteral("image/gif");
    // Once the two start bytes match, jpegMime alone decides; a malformed JPEG is not tried as
    // another format.
    if (size >= 4 && quint8(b[0]) == 0xFF && quint8(b[1]) == 0xD8)
        return jpegMime(b);
    return webpMime(b);
}

QCoro::Task<AttachmentDownload> AttachmentDownloadService::fetch(QString address, QString fileName)
{
    try {
        co_return co_await fetchChecked(std::move(address), std::move(fileName));
    } catch (const AttachmentDownloadException&) {
        // This handler must come before the catch-all, which would turn a precise refusal such as
        // tooLarge into a general network failure.
        throw;
    } catch (const HttpError& error) {
        if (error.isTimeout())
            throw AttachmentDownloadException(AttachmentDownloadFailure::timeout, timeoutMessage);
        if (error.kind() == HttpError::Kind::Cancelled)
            throw AttachmentDownloadException(AttachmentDownloadFailure::cancelled, cancelledMessage);
        throw AttachmentDownloadException(AttachmentDownloadFailure::network, networkMessage);
    } catch (...) {
        throw AttachmentDownloadException(AttachmentDownloadFailure::network, networkMessage);
    }
}

QCoro::Task<AttachmentDownload> AttachmentDownloadService::fetchChecked(QString address, QString fileName)
{
    const auto url = qv::parseStrictUrl(address);
    if (!url || !_validUri(*url))
        throw AttachmentDownloadException(AttachmentDownloadFailure::invalidUrl, invalidUrlMessage);

    // The local pointer keeps the client alive across the waits below, even if the service is
    // destroyed meanwhile. A client made here goes away when the coroutine ends.
    std::shared_ptr<HttpClient> client = _client;
    if (!client) {
        HttpClientOptions options;
        options.connectTimeoutMs = _connectTimeoutMs;
        options.receiveTimeoutMs = _receiveTimeoutMs;
        client = std::make_shared<HttpClient>(std::move(options), _transport, _clock);
    }
    HttpCancelToken cancel;
    // Cancels the token whichever way the coroutine ends: return, exception or destruction while
    // suspended. Declared before the stream, it is destroyed after it.
    struct CancelAtEnd
    {
        HttpCancelToken token;
        ~CancelAtEnd() { token.cancel(); }
    } cancelAtEnd{cancel};

    // Every hop is checked on its own, so a redirect can never lead to a scheme or an address with user
    // information that the first address would not have been allowed to have.
    auto refusedHop = std::make_shared<bool>(false);
    HttpRequest request;
    request.url = *url;
    request.maxRedirects = _followRedirects ? maxRedirects : 0;
    request.connectTimeoutMs = _connectTimeoutMs;
    request.receiveTimeoutMs = _receiveTimeoutMs;
    // The request is moved into openStream together with this lambda, so the verdict sits behind a
    // shared pointer that the handler below can still read.
    request.allowRedirect = [refusedHop](const QUrl&, const QUrl& to) {
        *refusedHop = !_validUri(to);
        return !*refusedHop;
    };

    std::unique_ptr<HttpStream> stream;
    try {
        stream = co_await client->openStream(std::move(request), cancel);
    } catch (const HttpError& error) {
        // Only a target refused by the check above is reported as an invalid address; other
        // redirect errors go on to fetch and its general mapping.
        if (error.kind() == HttpError::Kind::Redirect && *refusedHop)
            throw AttachmentDownloadException(AttachmentDownloadFailure::invalidUrl, invalidRedirectMessage);
        throw;
    }
    // Checks the address that actually answered, whether or not a redirect was followed.
    if (!_validUri(stream->url()))
        throw AttachmentDownloadException(AttachmentDownloadFailure::invalidUrl, invalidRedirectMessage);
    if (stream->status() != 200)
        throw httpFailure(stream->status());

    const auto announced = _announcedLength(stream->headers());
    // Exactly 16,777,216 bytes are still accepted; one more is refused before the body is read.
    if (announced && *announced > maxBytes)
        throw AttachmentDownloadException(AttachmentDownloadFailure::tooLarge, tooLargeMessage);
    const auto encoding = _header(stream->headers(), "content-encoding");
    // A compressed transfer announces the compressed length; only an identity body can be compared to it.
    const bool identity = !encoding || encoding->toLower() == QLatin1String("identity");

    // The transport reads no length from a listed one ("10, 10"): it would wait for the server to close
    // the connection, which a kept-alive one never does. The announced length ends an identity body here.
    const bool endsAtAnnounced = identity && announced;
    QByteArray bytes;
    try {
        // With 10 announced, chunks of 6 and 4 stop the loop without another wait, 6 and 5 throw
        // as too long, and 6 followed by the end leaves 6, refused below as incomplete. An
        // announced 0 skips the loop and ends as an empty file.
        while (!(endsAtAnnounced && bytes.size() == *announced)) {
            auto chunk = co_await stream->next();
            if (!chunk)
                break;
            // Tested before appending, so the buffer stays within maxBytes even when no length was
            // announced or the body is compressed.
            if (bytes.size() + chunk->size() > maxBytes)
                throw AttachmentDownloadException(AttachmentDownloadFailure::tooLarge, tooLargeMessage);
            bytes.append(*chunk);
            if (endsAtAnnounced && bytes.size() > *announced)
                throw AttachmentDownloadException(AttachmentDownloadFailure::invalidLength, longerMessage);
        }
    } catch (...) {
        stream->cancel();
        throw;
    }
    // Needed on success too: the loop may have stopped at the announced length while the stream
    // was still open.
    stream->cancel();
    // Comes before the length comparison, so a body with no bytes is reported as empty even if
    // more had been announced.
    if (bytes.isEmpty())
        throw AttachmentDownloadException(AttachmentDownloadFailure::empty, emptyMessage);
    if (identity && announced && bytes.size() != *announced)
        throw AttachmentDownloadException(AttachmentDownloadFailure::invalidLength, shorterMessage);

    // Called for its exception only: the type it returns is dropped, and the download carries just
    // the bytes.
    _validatedMime(bytes, fileName, _normalizeMime(_header(stream->headers(), "content-type")));
    co_return AttachmentDownload{std::move(bytes)};
}

// "../a:b?.txt" first becomes ".._a_b_.txt", then "_a_b_.txt" once the leading dots are gone.
// Replacing comes before trimming, and device names are checked both before and after the cut,
// because each step can change what the next one sees.
QString AndroidDownloadService::sanitizeFileName(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool control = u <= 0x1F || u == 0x7F;
        const bool reserved = QStringView(u"/\\:*?\"<>|").contains(c);
        // Direction controls can make a name display in another order than it is stored, so the
        // extension shown would not be the real one.
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        result.append(control || reserved || bidi ? QChar(u'_') : c);
    }
    // Windows drops a final dot or blank from a name: the saved file would not be the one the client opens.
    const auto withoutFinalDotsAndBlanks = [](const QString& text) {
        qsizetype end = text.size();
        while (end > 0 && (text[end - 1] == QLatin1Char('.') || text[end - 1].isSpace()))
            --end;
        return text.left(end);
    };
    // Outer blanks go first, so that dots hidden behind them are found: " ..name. " becomes
    // "..name.", then "name". A name made only of dots and blanks ends up empty and takes the
    // fallback.
    result = result.trimmed();
    qsizetype start = 0;
    while (start < result.size() && result[start] == QLatin1Char('.'))
        ++start;
    result = withoutFinalDotsAndBlanks(result.mid(start));
    if (result.isEmpty())
        return fallbackFileName;
    // The mark goes before the first dot, where the stem ends: "con.txt" becomes "con_.txt" and
    // "NUL" becomes "NUL_".
    if (isWindowsDeviceName(result)) {
        const qsizetype dot = result.indexOf(QLatin1Char('.'));
        result.insert(dot < 0 ? result.size() : dot, QLatin1Char('_'));
    }
    if (result.size() <= maxFileNameLength)
        return result;
    const qsizetype dot = result.lastIndexOf(QLatin1Char('.'));
    // A tail counts as an extension only up to 12 units, dot included; a longer one is cut like
    // the rest of the name. For 130 units ending in ".pdf", the stem is cut to 116 and the 4 units
    // added back make 120.
    const QString extension = dot > 0 && result.size() - dot <= 12 ? result.mid(dot) : QString();
    // Cut between characters: a surrogate pair is never split, so the name may end one unit shorter.
    result = qv::cutUtf16(result.left(result.size() - extension.size()), maxFileNameLength - extension.size());
    // The cut may end on a dot or a blank, which Windows strips: the saved file would not be the one the
    // client opens.
    if (extension.isEmpty()) {
        while (!result.isEmpty() && (result.back() == QLatin1Char('.') || result.back().isSpace()))
            result.chop(1);
        if (result.isEmpty())
            return fallbackFileName;
    }
    result += extension;
    // The cut can bring a device name back: "CON" and blanks, whose mark was cut away or never needed.
    if (isWindowsDeviceName(result)) {
        // "CON", many blanks and ".txt" may come out of the cut as "CON", 113 blanks and ".txt",
        // exactly 120 units. The blank at 115 is removed and the mark put in its place, so the
        // length stays 120.
        const qsizetype firstDot = result.indexOf(QLatin1Char('.'));
        qsizetype at = firstDot < 0 ? result.size() : firstDot;
        if (result.size() >= maxFileNameLength)
            result.remove(--at, 1);  // one of those blanks makes room
        result.insert(at, QLatin1Char('_'));
    }
    return result;
}
