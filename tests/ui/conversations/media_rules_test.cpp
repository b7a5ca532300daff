// The rules of the message media views: grid layouts, spoiler identity and masking, attachment labels,
// sizes and icons, link preview fallbacks and the viewer's counter, arrows, zoom and file names.
#include "ui/conversations/media/message_media_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::conversations::media {
namespace {

using Json = qv::Json;

TEST(MessageMediaRules, ImageGridShowsFourTilesAndCountsTheRest)
{
    struct Case { int count; int shown; int columns; double tileHeight; int hidden; double height; };
    const double pair = (440 - 6) / 2.0 / 1.55;
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 292, 0, 292},
        {2, 2, 2, pair, 0, pair},
        {3, 3, 2, pair, 0, 2 * pair + 6},
        {4, 4, 2, pair, 0, 2 * pair + 6},
        {5, 4, 2, pair, 1, 2 * pair + 6},
        {9, 4, 2, pair, 5, 2 * pair + 6},
    };
    for (const Case& c : cases) {
        const ImageGridLayout layout = imageGridLayout(c.count);
        EXPECT_EQ(layout.shown, c.shown) << c.count;
        EXPECT_EQ(layout.columns, c.columns) << c.count;
        EXPECT_DOUBLE_EQ(layout.tileHeight, c.tileHeight) << c.count;
        EXPECT_EQ(layout.hidden, c.hidden) << c.count;
        EXPECT_DOUBLE_EQ(layout.height, c.height) << c.count;
    }
    EXPECT_DOUBLE_EQ(imageGridLayout(1).tileWidth, 440);
    EXPECT_DOUBLE_EQ(imageGridLayout(3).tileWidth, 217);
}

TEST(MessageMediaRules, SpoilerGridUsesTwoColumnsOnlyWithRoomAndSeveralImages)
{
    struct Case { double available; int count; double width; int columns; double tileWidth; double tileHeight; int shown; };
    const Case cases[] = {
        {200, 1, 200, 1, 200, 240, 1},       // a narrow card
        {200, 3, 200, 1, 200, 240, 3},
        {320, 1, 320, 1, 320, 240, 1},       // room, but one image
        {320, 3, 320, 2, 157, 150, 3},
        {299.5, 2, 299.5, 1, 299.5, 240, 2},
        {900, 6, 440, 2, 217, 150, 4},       // capped at 440 and four tiles
        {-1, 2, 440, 2, 217, 150, 2},        // unbounded
        {std::numeric_limits<double>::infinity(), 2, 440, 2, 217, 150, 2},
    };
    for (const Case& c : cases) {
        const SpoilerGridLayout layout = spoilerGridLayout(c.available, c.count);
        EXPECT_DOUBLE_EQ(layout.width, c.width) << c.available << " " << c.count;
        EXPECT_EQ(layout.columns, c.columns) << c.available << " " << c.count;
        EXPECT_DOUBLE_EQ(layout.tileWidth, c.tileWidth) << c.available << " " << c.count;
        EXPECT_DOUBLE_EQ(layout.tileHeight, c.tileHeight) << c.available << " " << c.count;
        EXPECT_EQ(layout.shown, c.shown) << c.available << " " << c.count;
    }
    EXPECT_DOUBLE_EQ(spoilerGridLayout(320, 3).height, 306);
}

TEST(MessageMediaRules, SpoilerTilesKnowTheirImageAndWhetherItIsMasked)
{
    EXPECT_EQ(spoilerTileKey(7, 42, Json{{"id", 3}}), QStringLiteral("7:42:3"));
    EXPECT_EQ(spoilerTileKey(0, 42, Json{{"id", "3"}}), QStringLiteral("0:42:3"));
    EXPECT_EQ(spoilerTileKey(7, 42, Json{{"id", 3.0}}), QStringLiteral("7:42:3"));
    EXPECT_EQ(spoilerTileKey(7, 42, Json::object()), QStringLiteral("7:42:"));

    struct IdCase { Json image; qint64 id; };
    // 12.0 is how QML hands back a map's number.
    const IdCase ids[] = {{{{"id", 12}}, 12},   {{{"id", "12"}}, 12}, {{{"id", 12.0}}, 12},
                          {{{"id", "douze"}}, 0}, {{{"id", 1.5}}, 0},   {Json::object(), 0}};
    for (const IdCase& c : ids)
        EXPECT_EQ(spoilerImageId(c.image), c.id) << c.image.dump();

    // Read as the card reads it when it picks the spoiler grid: "true" masks too, so an image the card
    // treats as a spoiler is never shown unmasked.
    struct MaskCase { Json value; bool masked; };
    const MaskCase masks[] = {{true, true}, {1, true}, {"1", true}, {"true", true},
                              {false, false}, {0, false}, {"0", false}, {"yes", false}, {nullptr, false}};
    for (const MaskCase& c : masks)
        EXPECT_EQ(spoilerMasked(Json{{"id", 1}, {"is_spoiler", c.value}}), c.masked) << c.value.dump();
    EXPECT_FALSE(spoilerMasked(Json{{"id", 1}, {"url", "uploads/chat/a.png"}}));
}

TEST(MessageMediaRules, AttachmentKindIconAndSize)
{
    struct KindCase { const char* name; const char* label; const char* icon; };
    const KindCase kinds[] = {
        {"rapport.final.PDF", "PDF", "pdf"}, {"notes", "FICHIER", "file"},  {"lettre.docx", "DOCX", "text"},
        {"lisez.TXT", "TXT", "text"},        {"cv.rtf", "RTF", "text"},     {"budget.csv", "CSV", "table"},
        {"budget.XLSX", "XLSX", "table"},    {"cours.pptx", "PPTX", "slides"}, {"archive.zip", "ZIP", "zip"},
        {"film.mp4", "MP4", "file"},         {"archive.tar.gz", "GZ", "file"},
    };
    for (const KindCase& c : kinds) {
        const QString label = attachmentKindLabel(QString::fromUtf8(c.name));
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(documentIconName(label), QString::fromUtf8(c.icon)) << c.name;
    }

    struct SizeCase { qint64 size; const char* label; };
    const SizeCase sizes[] = {{-5, "fichier"}, {0, "fichier"}, {1, "1 o"}, {1023, "1023 o"}, {1024, "1.0 Ko"},
                              {1536, "1.5 Ko"}, {1048575, "1024.0 Ko"}, {1048576, "1.0 Mo"}, {5767168, "5.5 Mo"}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(formatBytes(c.size), QString::fromUtf8(c.label)) << c.size;
}

TEST(MessageMediaRules, LinkPreviewFallsBackOnTheAddressAndShowsOnlyAllowedPictures)
{
    const QUrl server(QStringLiteral("http://127.0.0.1:8080/"));
    const QString address = QStringLiteral("https://www.example.org/article?id=3");

    const LinkPreviewTexts bare = linkPreviewTexts(address, std::nullopt, server);
    EXPECT_EQ(bare.siteLabel, QStringLiteral("example.org"));
    EXPECT_EQ(bare.title, QStringLiteral("example.org"));
    EXPECT_EQ(bare.description, address);
    EXPECT_TRUE(bare.imageAddress.isEmpty());

    const LinkPreviewTexts full = linkPreviewTexts(
        address,
        Json{{"site_name", "Le Site"}, {"title", "Un titre"}, {"description", "Le résumé"},
             {"image_url", "https://cdn.example.org/a.jpg"}},
        server);
    EXPECT_EQ(full.siteLabel, QStringLiteral("Le Site"));
    EXPECT_EQ(full.title, QStringLiteral("Un titre"));
    EXPECT_EQ(full.description, QStringLiteral("Le résumé"));
    EXPECT_EQ(full.imageAddress, QStringLiteral("https://cdn.example.org/a.jpg"));

    struct ImageCase { const char* url; bool shown; };
    const ImageCase images[] = {
        {"https://cdn.example.org/a.jpg", true},
        {"http://127.0.0.1:8080/uploads/previews/a.jpg", true},   // the server's own origin
        {"http://cdn.example.org/a.jpg", false},
        {"ftp://cdn.example.org/a.jpg", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"file:///etc/passwd", false},
        {"qrc:/quorvane/icon.png", false},
        {"\\\\intranet\\share\\a.png", false},
        {"https://user:secret@cdn.example.org/a.jpg", false},
        {"https://192.168.1.10/a.jpg", false},
        {"https://localhost/a.jpg", false},
        {"a.jpg", false},
    };
    for (const ImageCase& c : images)
        EXPECT_EQ(!linkPreviewTexts(address, Json{{"image_url", c.url}}, server).imageAddress.isEmpty(), c.shown) << c.url;
}

TEST(MessageMediaRules, ViewerCounterArrowsZoomAndFileName)
{
    struct PageCase { int index; int count; const char* counter; bool previous; bool next; };
    const PageCase pages[] = {{0, 1, "1 / 1", false, false}, {0, 5, "1 / 5", false, true},
                              {3, 5, "4 / 5", true, true},   {4, 5, "5 / 5", true, false}};
    for (const PageCase& c : pages) {
        EXPECT_EQ(viewerCounter(c.index, c.count), QString::fromUtf8(c.counter));
        EXPECT_EQ(viewerHasPrevious(c.index, c.count), c.previous) << c.counter;
        EXPECT_EQ(viewerHasNext(c.index, c.count), c.next) << c.counter;
    }

    EXPECT_EQ(viewerZoom(0.3), 1.0);
    EXPECT_EQ(viewerZoom(2.5), 2.5);
    EXPECT_EQ(viewerZoom(9), 4.0);
    EXPECT_EQ(viewerZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);

    struct NameCase { const char* address; const char* name; };
    const NameCase names[] = {
        {"api/message-media.php?path=uploads/chat/abc.png", "abc.png"},
        {"http://127.0.0.1:8080/api/message-media.php?path=uploads%2Fchat%2Fdef.webp", "def.webp"},
        {"https://cdn.example.org/images/photo.jpg?size=2", "photo.jpg"},
        {"https://cdn.example.org/images/", "image-quorvane.jpg"},
        {"http://127.0.0.1:8080/api/message-media.php", "image-quorvane.jpg"},
        {"", "image-quorvane.jpg"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(viewerFileName(QString::fromUtf8(c.address)), QString::fromUtf8(c.name)) << c.address;
}

} // namespace
} // namespace qv::conversations::media
