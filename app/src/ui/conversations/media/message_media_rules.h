#pragma once
// The rules of what a message carries besides its text, kept apart from the views: grid layouts, the
// identity and masking of spoiler images, attachment labels and sizes, link preview texts and the media
// viewer's counter, arrows and proposed file name.
#include "core/json.h"

class QvMessage;

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace qv::conversations::media {

// The image grid: at most 4 tiles; one tile over the whole width, else two columns of ratio 1.55.
struct ImageGridLayout
{
    int shown = 0;
    int columns = 0;
    double tileWidth = 0;
    double tileHeight = 0;
    double height = 0;
    // Images not shown, counted on the veil of the fourth tile ("+N"); 0 when all are shown.
    int hidden = 0;
};
inline constexpr double kImageGridWidth = 440;
inline constexpr double kMediaSpacing = 6;
ImageGridLayout imageGridLayout(int count, double width = kImageGridWidth);

// The spoiler grid: one or two columns of at most 4 tiles; `available` < 0 means unbounded.
struct SpoilerGridLayout
{
    double width = 0;
    int shown = 0;
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    double height = 0;
};
SpoilerGridLayout spoilerGridLayout(double available, int count);

// "member:message:image": the reveal state of a tile belongs to that member, message and image.
QString spoilerTileKey(qint64 memberId, qint64 messageId, const qv::Json& image);
// The image's "id" as the reveal action wants it: an integer (also 12.0), the integer of a numeric text,
// else 0.
qint64 spoilerImageId(const qv::Json& image);
// Whether the tile starts masked: "is_spoiler" read leniently, as the card that chose the spoiler grid
// read it, so no image the card treats as a spoiler is ever shown unmasked.
bool spoilerMasked(const qv::Json& image);

// The text after the last full stop in upper case, else "fichier" in the member's language, upper-cased
// ("FICHIER", "FILE").
QString attachmentKindLabel(const QString& fileName);
// "fichier", "N o", "N.N Ko" or "N.N Mo".
QString formatBytes(qint64 size);
enum class DocumentIcon { pdf, text, table, slides, zip, file };
DocumentIcon documentIcon(const QString& extension);
// The icon's name for the views ("pdf", "text", "table", "slides", "zip", "file").
QString documentIconName(const QString& extension);

// What a link preview card shows: the preview's fields where present, else the fallbacks of the address.
struct LinkPreviewTexts
{
    QString siteLabel;
    QString title;
    QString description;
    // The picture, only when the remote image rule allows it; empty otherwise.
    QString imageAddress;
};
LinkPreviewTexts linkPreviewTexts(const QString& address, const std::optional<qv::Json>& preview, const QUrl& serverBase);

// The viewer's counter ("2 / 5") and arrows.
QString viewerCounter(int index, int count);
bool viewerHasPrevious(int index, int count);
bool viewerHasNext(int index, int count);
// A page's zoom: 1 (the image fitted to the screen) to 4.
double viewerZoom(double scale);
// The proposed name of a shown image: the last segment of the message-media "path", else of the
// address's path; "image-quorvane.jpg" when empty.
QString viewerFileName(const QString& address);

// What the media views of a card read of its message, as server paths (the views resolve them):
// {images: the non-empty "url"s in order, imageMaps: the "images" maps, gif: "gif_path",
//  attachments: [{name, size, url}] in order}.
QVariantMap messageMediaValue(const QvMessage& message);

} // namespace qv::conversations::media
