/*
 * Computes the sizes, labels, keys and texts that the media views draw, from plain numbers,
 * strings and JSON maps. The functions hold no state between calls, apart from one shared empty
 * value for messages without media. MessageMedia passes the two grids and the attachment labels on
 * to QML as maps, while the spoiler, link preview and viewer states call the other rules each time
 * a property is read. Missing, malformed or out-of-range input mostly ends in a fallback value, so
 * callers need few checks of their own.
 */
#include "ui/conversations/media/message_media_rules.h"

#include "l10n/app_language.h"
#include "l10n/file_size.h"
#include "l10n/translation_key.h"
#include "models/qv_message.h"
#include "models/qv_readers.h"
#include "services/media/remote_image_policy.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace qv::conversations::media {

namespace {

QString mediaRulesTextOf(const qv::Json& map, const char* key)
{
    return qv::models::textOf(map, key).trimmed();
}

} // namespace

ImageGridLayout imageGridLayout(int count, double width)
{
    ImageGridLayout layout;
    // An empty grid keeps the zero defaults of the struct, its column count included.
    if (count <= 0)
        return layout;
    // With 6 images, shown is 4 and hidden is 2, which the fourth tile announces as "+2".
    layout.shown = std::min(count, 4);
    layout.hidden = std::max(count - 4, 0);
    if (count == 1) {
        layout.columns = 1;
        layout.tileWidth = width;
        layout.tileHeight = 292;
        layout.height = 292;
        return layout;
    }
    layout.columns = 2;
    layout.tileWidth = (width - kMediaSpacing) / 2;
    // At the default width of 440, each tile is (440 - 6) / 2 = 217 wide and 217 / 1.55 = 140
    // high.
    layout.tileHeight = layout.tileWidth / 1.55;
    // Adding one before the integer division rounds up, so 3 tiles take 2 rows; at width 440 the
    // height is then 2 * 140 + 6 = 286, with a gap between rows but none after the last.
    const int rows = (layout.shown + 1) / 2;
    layout.height = rows * layout.tileHeight + (rows - 1) * kMediaSpacing;
    return layout;
}

SpoilerGridLayout spoilerGridLayout(double available, int count)
{
    SpoilerGridLayout layout;
    // Negative and infinite widths must be caught before the clamp, which would turn a negative
    // one into 0 instead of the full grid width.
    layout.width = available < 0 || std::isinf(available) ? kImageGridWidth : std::clamp(available, 0.0, kImageGridWidth);
    layout.shown = std::clamp(count, 0, 4);
    // Two columns need both room and a second image: three images at width 440 give two columns,
    // but at width 280 they stack in one.
    layout.columns = layout.width >= 300 && count >= 2 ? 2 : 1;
    layout.tileWidth = (layout.width - kMediaSpacing * (layout.columns - 1)) / layout.columns;
    layout.tileHeight = layout.columns == 1 ? 240 : 150;
    // Rounds up for either column count. Three images at 440 give 2 rows and a height of 2 * 150 +
    // 6 = 306; at 280 they give 3 rows and 3 * 240 + 2 * 6 = 732.
    const int rows = (layout.shown + layout.columns - 1) / layout.columns;
    // Without the zero case, an empty grid would get a height of -6 from the gap term.
    layout.height = rows == 0 ? 0 : rows * layout.tileHeight + (rows - 1) * kMediaSpacing;
    return layout;
}

QString spoilerTileKey(qint64 memberId, qint64 messageId, const qv::Json& image)
{
    // 12, 12.0 and "12" are one image (the map may have come through QML, where numbers are doubles).
    const qv::Json& id = qv::models::field(image, "id");
    // Member 7, message 42 and id 12.0 give "7:42:12". A null id leaves the last part empty, and
    // an id that does not read as an integer keeps its text form.
    const auto number = qvNullableInt(id);
    return QString::number(memberId) + QLatin1Char(':') + QString::number(messageId) + QLatin1Char(':')
        + (number ? QString::number(*number) : id.is_null() ? QString() : qvTextForm(id));
}

qint64 spoilerImageId(const qv::Json& image)
{
    return qvInt(qv::models::field(image, "id"), 0);
}

bool spoilerMasked(const qv::Json& image)
{
    if (!image.is_object())
        return false;
    const auto found = image.find("is_spoiler");
    return found != image.end() && qvBool(*found);
}

QString attachmentKindLabel(const QString& fileName)
{
    // Only the last full stop counts, so "archive.tar.gz" gives "GZ", and a name ending in a full
    // stop gives an empty label.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("fichier"))).toUpper()
                   : fileName.mid(dot + 1).toUpper();
}

QString formatBytes(qint64 size)
{
    return qv::l10n::fileSizeText(size);
}

DocumentIcon documentIcon(const QString& extension)
{
    // Lower-casing is needed because MessageMedia::attachment passes the upper-case label of
    // attachmentKindLabel.
    const QString kind = extension.toLower();
    if (kind == u"pdf")
        return DocumentIcon::pdf;
    if (kind == u"doc" || kind == u"docx" || kind == u"rtf" || kind == u"txt")
        return DocumentIcon::text;
    if (kind == u"xls" || kind == u"xlsx" || kind == u"csv")
        return DocumentIcon::table;
    if (kind == u"ppt" || kind == u"pptx")
        return DocumentIcon::slides;
    if (kind == u"zip")
        return DocumentIcon::zip;
    return DocumentIcon::file;
}

QString documentIconName(const QString& extension)
{
    switch (documentIcon(extension)) {
    case DocumentIcon::pdf: return QStringLiteral("pdf");
    case DocumentIcon::text: return QStringLiteral("text");
    case DocumentIcon::table: return QStringLiteral("table");
    case DocumentIcon::slides: return QStringLiteral("slides");
    case DocumentIcon::zip: return QStringLiteral("zip");
    case DocumentIcon::file: break;
    }
    // Also the result for an enumerator added later without a case of its own above.
    return QStringLiteral("file");
}

LinkPreviewTexts linkPreviewTexts(const QString& address, const std::optional<qv::Json>& preview, const QUrl& serverBase)
{
    // An absent or non-object preview becomes an empty object, so the code below has one path and
    // each field takes its fallback.
    const qv::Json fields = preview && preview->is_object() ? *preview : qv::Json::object();
    LinkPreviewTexts texts;
    texts.siteLabel = mediaRulesTextOf(fields, "site_name");
    // The site label must be settled first, because the title falls back to it. QUrl finds no host
    // in an address without a scheme, and the label then stays empty.
    if (texts.siteLabel.isEmpty()) {
        QString host = QUrl(address.trimmed()).host();
        if (host.startsWith(QLatin1String("www.")))
            host = host.mid(4);
        texts.siteLabel = host;
    }
    texts.title = mediaRulesTextOf(fields, "title");
    if (texts.title.isEmpty())
        texts.title = texts.siteLabel;
    texts.description = mediaRulesTextOf(fields, "description");
    if (texts.description.isEmpty())
        texts.description = address;
    const QString image = mediaRulesTextOf(fields, "image_url");
    // The picture address comes from the remote server's answer, so only the URL returned by the
    // policy is used; without one, imageAddress stays empty and the card has no picture.
    if (const auto allowed = QvRemoteImagePolicy::check(image, serverBase))
        texts.imageAddress = allowed->toString(QUrl::FullyEncoded);
    return texts;
}

QString viewerCounter(int index, int count)
{
    return QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count);
}

bool viewerHasPrevious(int index, int count)
{
    return count >= 2 && index >= 1;
}

bool viewerHasNext(int index, int count)
{
    return count > 1 && index < count - 1;
}

double viewerZoom(double scale)
{
    // The finite test comes first because std::clamp would return NaN unchanged. Infinity also
    // gives 1, not 4.
    return std::isfinite(scale) ? std::clamp(scale, 1.0, 4.0) : 1.0;
}

QString viewerFileName(const QString& address)
{
    const QUrl url(address);
    const QString path = url.path(QUrl::FullyDecoded);
    QString text = path;
    // For the media script the file is named in the query, so a "path" of "media/7/cat.png"
    // proposes "cat.png" rather than the script's own name.
    if (path.endsWith(QLatin1String("/message-media.php")) || path == u"api/message-media.php")
        text = QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    // A path ending in a slash has an empty last segment, which leads to the default name just
    // like an empty path.
    const QString name = text.isEmpty() ? QString() : text.split(QLatin1Char('/')).last();
    return name.isEmpty() ? QStringLiteral("image-quorvane.jpg") : name;
}

QVariantMap messageMediaValue(const QvMessage& message)
{
    // Most messages carry no media: they share one empty value instead of building four lists each.
    if (message.images().empty() && message.attachments().empty() && message.gifPath().value_or(QString()).isEmpty()) {
        static const QVariantMap none{{QStringLiteral("images"), QVariantList()},
                                      {QStringLiteral("imageMaps"), QVariantList()},
                                      {QStringLiteral("gif"), QString()},
                                      {QStringLiteral("attachments"), QVariantList()}};
        return none;
    }
    QVariantList images;
    QVariantList imageMaps;
    for (const qv::Json& image : message.images()) {
        if (!image.is_object())
            continue;
        // The map is kept even when its "url" is empty, so images can be shorter than imageMaps
        // and an index in one list need not fit the other.
        imageMaps.append(jsonToVariant(image));
        const QString url = qv::models::textOf(image, "url");
        if (!url.isEmpty())
            images.append(url);
    }
    QVariantList attachments;
    for (const qv::Json& attachment : message.attachments()) {
        if (!attachment.is_object())
            continue;
        const QString name = qv::models::textOf(attachment, "name");
        attachments.append(QVariantMap{{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Document") : name},
                                       {QStringLiteral("size"), qvInt(qv::models::field(attachment, "size"))},
                                       {QStringLiteral("url"), qv::models::textOf(attachment, "url")}});
    }
    return {{QStringLiteral("images"), images},
            {QStringLiteral("imageMaps"), imageMaps},
            {QStringLiteral("gif"), message.gifPath().value_or(QString())},
            {QStringLiteral("attachments"), attachments}};
}

} // namespace qv::conversations::media
