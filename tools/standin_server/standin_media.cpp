// Message media on the stand-in: revealing a masked image to a member who can read its room, link previews
// from a table of seeded addresses (it fetches nothing outside), the message-media address of protected
// files, the GIF of a message, and the demo room "Médias" whose pictures, GIF and PDF are made at seed time.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <cmath>
#include <functional>

namespace qv::standin {

namespace {

const QString kImageGone = QStringLiteral("Image introuvable.");

// --- Demo files, made without any image library --------------------------------------------------------

quint32 standinCrc32(const QByteArray& data)
{
    // Entry n holds the effect of shifting the byte n through eight bits, so the loop below
    // handles a byte per step. The table is built once, on the first call.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the highest byte first: 480 becomes 00 00 01 E0. The GIF code below
// needs the opposite order and has its own put16.
void appendBigEndian32(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

using DemoPixel = std::function<std::array<quint8, 3>(int x, int y)>;

// A PNG (RGB, 8 bits) of the pixels `pixel` gives.
QByteArray demoPng(int width, int height, const DemoPixel& pixel)
{
    QByteArray raw;
    // Each row takes three bytes per pixel and one filter byte: 480 by 320 pixels make 1441 * 320
    // = 461120 bytes.
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        // Filter type 0 says that the row is stored unfiltered. PNG wants this byte before every
        // row; without it the pixels would shift.
        raw.append(char(0));
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            raw.append(char(rgb[0])).append(char(rgb[1])).append(char(rgb[2]));
        }
    }
    // The length counts the data alone, while the checksum covers the type and the data. Mixing up
    // the two makes decoders reject the chunk.
    const auto chunk = [](QByteArray& out, const char* type, const QByteArray& data) {
        appendBigEndian32(out, quint32(data.size()));
        const QByteArray typed = QByteArray(type) + data;
        out.append(typed);
        appendBigEndian32(out, standinCrc32(typed));
    };
    QByteArray header;
    appendBigEndian32(header, quint32(width));
    appendBigEndian32(header, quint32(height));
    // In order: 8 bits per channel, colour type 2 for RGB without alpha, then the standard
    // compression and filter methods, and no interlacing.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", qCompress(raw, 6).mid(4));   // qCompress puts the length before the zlib stream
    chunk(png, "IEND", QByteArray());
    return png;
}

// An animated GIF of 128 colours; the image data is LZW with a clear code often enough that every code
// keeps 8 bits (valid, not small).
QByteArray demoGif(int width, int height, int frames, int delayCs,
                   const std::function<std::array<quint8, 3>(int index)>& palette,
                   const std::function<quint8(int frame, int x, int y)>& pixel)
{
    QByteArray gif("GIF89a");
    // GIF stores its numbers with the lowest byte first: 160 becomes A0 00.
    const auto put16 = [&gif](int value) { gif.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF)); };
    put16(width);
    put16(height);
    // In bits 0xF6 is 1 111 0 110: the first bit announces the global table, and the last three,
    // 6, give its size as 2^(6+1). The loop below must write exactly that many colours.
    gif.append(char(0xF6)).append(char(0)).append(char(0));   // global table of 2^7 colours
    for (int i = 0; i < 128; ++i) {
        const auto rgb = palette(i);
        gif.append(char(rgb[0])).append(char(rgb[1])).append(char(rgb[2]));
    }
    // The length is given because the block ends in zero bytes, where a plain C string would stop:
    // 3 bytes, 11 of name and 5 more make 19.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);   // loop for ever
    for (int frame = 0; frame < frames; ++frame) {
        // The control block before a frame carries its delay in hundredths of a second; the
        // explicit length again keeps the zero byte. The two zeros after the delay are the unused
        // transparent index and the end of the block.
        gif.append("\x21\xF9\x04\x00", 4);
        put16(delayCs);
        gif.append(char(0)).append(char(0));
        gif.append(char(0x2C));
        put16(0);
        put16(0);
        put16(width);
        put16(height);
        gif.append(char(0));
        // With a minimum of 7, codes start 8 bits wide; 0 to 127 are colours, 128 clears the
        // table, 129 ends the data and 130 is the first free entry.
        gif.append(char(7));   // minimum code size
        QByteArray codes;
        const int clear = 128;
        const int end = 129;
        int sinceClear = 0;
        codes.append(char(clear));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A decoder adds a table entry for each colour code after the first one following
                // a clear. 120 colours add 119 entries, 130 to 248, and codes would only grow to 9
                // bits once the table reached 256. Clearing here is why one code can be written as
                // one plain byte, with no bit packing.
                if (sinceClear == 120) {
                    codes.append(char(clear));
                    sinceClear = 0;
                }
                // The mask keeps a colour below 128, so it cannot be read as the clear or the end
                // code.
                codes.append(char(pixel(frame, x, y) & 0x7F));
                ++sinceClear;
            }
        codes.append(char(end));
        // GIF data goes in blocks with a one-byte length, so 255 is the most a block can hold. A
        // frame of 160 by 120 gives 19361 codes: 75 full blocks and one of 236. The zero byte
        // after the loop ends the frame's data.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

// A one-page PDF with a title and a few lines.
QByteArray demoPdf(const QStringList& lines)
{
    // The first line stands at 72, 770 in 22 points; the later ones each move down 30 and use 14
    // points, since Td counts from the start of the previous line.
    QByteArray content("BT /F1 22 Tf 72 770 Td ");
    bool first = true;
    for (const QString& line : lines) {
        // Latin-1 matches the font's WinAnsiEncoding for French accents, one byte per letter. A
        // character outside Latin-1 does not survive the conversion.
        QByteArray text = line.toLatin1();
        // The backslash has to be escaped first, or the ones added before the brackets would be
        // doubled: "(a)" must become "\(a\)".
        text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        content += (first ? QByteArray() : QByteArray("0 -30 Td /F1 14 Tf ")) + "(" + text + ") Tj ";
        first = false;
    }
    content += "ET";
    // The place in this list is the object's number, counted from 1, and references such as "4 0
    // R" are written by hand. Inserting or moving an entry means renumbering them. Length counts
    // the content alone, without the line breaks around it.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position where "1 0 obj" and the
        // others begin, as the cross-reference table requires.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, for the free entry 0. Entries must be
    // exactly 20 bytes, which is why the offset is padded to ten digits and a space stands before
    // the line break.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A landscape: a sky from `top` to `bottom`, a sun, hills.
QByteArray demoLandscape(int seed, int width = 480, int height = 320)
{
    // Turns the seed into a value from 0 up to 360 that shifts the colours: seed 1 gives 47, seed
    // 40 gives 80. The same seed and size give the same picture.
    const double hue = std::fmod(seed * 47.0, 360.0);
    // The clamp matters because the glow can push t above 1, and converting a double outside 0 to
    // 255 to quint8 is undefined.
    const auto mix = [](double a, double b, double t) { return quint8(std::clamp(a + (b - a) * t, 0.0, 255.0)); };
    // Keeps the sun between a quarter and three quarters of the width: seed 1 at width 480 gives
    // 480 * 0.435, about 209.
    const double sunX = width * (0.25 + 0.5 * std::fmod(seed * 0.37, 1.0));
    const double sunY = height * 0.35;
    return demoPng(width, height, [&](int x, int y) -> std::array<quint8, 3> {
        const double t = double(y) / height;
        // Two waves move the ridge by at most 0.12 around 0.62, so it lies between 0.50 and 0.74
        // of the height. y grows downwards, so a larger y is ground.
        const double hill = height * (0.62 + 0.08 * std::sin(x / 60.0 + seed) + 0.04 * std::sin(x / 23.0));
        if (y > hill) {
            // Full brightness at the ridge, falling towards 0.6 at the bottom edge; the added 1
            // keeps the divisor above zero.
            const double shade = 0.6 + 0.4 * (1.0 - (y - hill) / (height - hill + 1));
            return {quint8(40 * shade), quint8((110 + hue / 4) * shade), quint8(70 * shade)};
        }
        // The sun's radius of 34 and the glow's reach of 160 are in pixels and do not scale, so
        // both look larger in a small picture.
        const double d = std::hypot(x - sunX, y - sunY);
        if (d < 34)
            return {255, 236, 170};
        const double glow = std::max(0.0, 1.0 - d / 160.0) * 0.5;
        return {mix(60 + hue / 3, 250, t * 0.8 + glow), mix(90, 180, t * 0.6 + glow), mix(200, 150 - hue / 6, t)};
    });
}

} // namespace

void StandinService::ensureMediaTables()
{
    // The message is the primary key, so a message has at most one GIF. The path refers to
    // uploads, so the upload's row has to come before the GIF's.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS message_gifs (message_id INTEGER PRIMARY KEY REFERENCES "
                             "messages(id) ON DELETE CASCADE, path TEXT NOT NULL REFERENCES uploads(path))"));
    // Previews of seeded addresses; "image_path" is a file of the stand-in, handed out as a full address.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS link_previews (url TEXT PRIMARY KEY, site_name TEXT, title TEXT, "
                             "description TEXT, image_path TEXT)"));
}

void StandinService::actionMessageImageReveal(ActionContext& ctx)
{
    const qint64 messageId = requireInt(ctx.body, "message_id");
    const qint64 imageId = requireInt(ctx.body, "image_id");
    // Called for its check of the caller's access; the result is not used. It has to come before
    // the image is looked up.
    readableMessageRoom(messageId, ctx.session->userId);
    // The message id in the condition ties the image to the message that was just checked. With
    // the image id alone, a readable message could be used to ask for an image of another room.
    const auto image = _db->one(QStringLiteral("SELECT path FROM message_media WHERE id = ? AND message_id = ? AND is_image = 1"),
                                {imageId, messageId});
    if (!image)
        throw ApiError{404, kImageGone};
    ctx.reply.body["image"] = Json{{"id", imageId}, {"url", toStd(image->value(0).toString())}};
}

// An address without a seeded preview is answered with an empty object, not an error. Null columns
// are left out, so a client must expect missing fields.
void StandinService::actionLinkPreview(ActionContext& ctx)
{
    const QString url = requireText(ctx.body, "url").trimmed();
    Json preview = Json::object();
    if (const auto row = _db->one(QStringLiteral("SELECT site_name, title, description, image_path FROM link_previews WHERE url = ?"),
                                  {url})) {
        // The names follow the first three columns of the query; changing one order means changing
        // the other.
        const char* keys[] = {"site_name", "title", "description"};
        for (int i = 0; i < 3; ++i)
            if (!row->value(i).isNull())
                preview[keys[i]] = toStd(row->value(i).toString());
        if (!row->value(3).isNull())
            preview["image_url"] = toStd(_baseUrl.resolved(QUrl(row->value(3).toString())).toString(QUrl::FullyEncoded));
    }
    ctx.reply.body["preview"] = std::move(preview);
}

HttpReply StandinService::handleMessageMedia(const HttpRequest& request)
{
    // The same checks as the file's own address: session cookie, expected member, a room the member reads.
    HttpRequest file = request;
    // Works on a copy that keeps the headers and replaces the address, so handleMedia sees the
    // file as if it had been asked for directly. The path arrives percent-encoded and is decoded
    // here; the query is then emptied, since its parameter has been used up.
    file.path = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    file.query.clear();
    return handleMedia(file);
}

// Looks at no session, because these pictures are public; what limits the answer is the form of
// the name.
HttpReply StandinService::handleLinkPreviewImage(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    // A folder, 48 hex digits and .png, the form seedMediaShowcase gives its picture with
    // randomHex(24). The test below runs before the file is opened, so a path with ".." or another
    // folder ends in the 404 without touching the disk.
    static const QRegularExpression pattern(QStringLiteral(R"(^link-previews/[a-f0-9]{48}\.png$)"));
    QFile file(QDir(_options.dataDir).filePath(request.path));
    if (!pattern.match(request.path).hasMatch() || !file.open(QIODevice::ReadOnly))
        throw ApiError{404, QStringLiteral("Fichier introuvable.")};
    HttpReply reply;
    reply.contentType = "image/png";
    reply.body = file.readAll();
    return reply;
}

// The same file can belong to GIF messages in several rooms, and one room the member can read is
// enough. A path that no message uses gives false.
bool StandinService::messageGifReadable(const QString& path, qint64 userId)
{
    QSqlQuery rooms = _db->exec(
        QStringLiteral("SELECT DISTINCT m.room_id FROM message_gifs g JOIN messages m ON m.id = g.message_id WHERE g.path = ?"),
        {path});
    QList<qint64> roomIds;
    while (rooms.next())
        roomIds.append(rooms.value(0).toLongLong());
    for (const qint64 roomId : roomIds) {
        const auto room = roomById(roomId);
        if (room && canRead(*room, userId))
            return true;
    }
    return false;
}

// Writes the file, then its row in uploads, and returns the path that message_media and
// message_gifs store. A failed write throws before the row exists. The folder uploads/chat must
// already be there.
QString StandinService::storeDemoUpload(qint64 ownerId, const QByteArray& bytes, const QString& extension,
                                        const QString& mime, const QString& originalName)
{
    const QString fileName = randomHex(24) + QLatin1Char('.') + extension;
    const QString path = QStringLiteral("uploads/chat/") + fileName;
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    // QSaveFile writes to a temporary file, and only commit puts it at its final path, so a short
    // write leaves no partial file there.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {path, fileName, ownerId, QStringLiteral("chat_attachment"), originalName, mime, bytes.size(), nowText()});
    return path;
}

// Serves two purposes: seedMediaShowcase asks whether the channel exists, and seedLibraryDemo asks
// where to post. A channel without a room counts as not found.
std::optional<qint64> StandinService::demoMediaRoom()
{
    const auto row = _db->one(QStringLiteral("SELECT c.room_id FROM server_channels c JOIN servers s ON s.id = c.server_id "
                                             "WHERE s.name = 'Atelier Quorvane' AND c.channel_type = 'text' AND c.name = ? "
                                             "ORDER BY s.id, c.seq LIMIT 1"),
                              {QStringLiteral("Médias")});
    if (!row || row->value(0).isNull())
        return std::nullopt;
    return row->value(0).toLongLong();
}

// Ends in one of three ways: nothing to do, because the server is missing or the channel exists;
// an older room turned into the channel; or a new channel with its messages. The check at the
// start keeps repeated runs from adding the demo twice.
void StandinService::seedMediaShowcase(qint64 camille, qint64 noah)
{
    // A text channel of the demo server both members belong to, so that the server workspace lists it.
    const QString name = QStringLiteral("Médias");
    const auto workshop = _db->one(QStringLiteral("SELECT id FROM servers WHERE name = 'Atelier Quorvane' ORDER BY id LIMIT 1"));
    if (!workshop || demoMediaRoom())
        return;
    const qint64 server = workshop->value(0).toLongLong();
    // The inner SELECT gives NULL when no such category exists, and COALESCE turns that into 0.
    const qint64 category = _db->scalarInt(QStringLiteral("SELECT COALESCE((SELECT id FROM server_categories WHERE server_id = ? "
                                                          "AND name = 'Échanges' ORDER BY id LIMIT 1), 0)"),
                                           {server});
    // Puts the channel after the last one; a server without channels gives 0 + 1 = 1.
    const int position = int(_db->scalarInt(QStringLiteral("SELECT COALESCE(MAX(position), 0) + 1 FROM server_channels "
                                                           "WHERE server_id = ?"),
                                            {server}));
    // Data seeded when the room was a community room: the room and its messages become the channel.
    const auto earlier = _db->one(QStringLiteral("SELECT id FROM rooms WHERE type = 'public' AND name = ? AND id NOT IN "
                                                 "(SELECT room_id FROM server_channels WHERE room_id IS NOT NULL) ORDER BY id LIMIT 1"),
                                  {name});
    // Only a channel row is added, and the return skips the demo messages, since the room brings
    // its own. In the query above, the IS NOT NULL is needed: a single NULL in the list would make
    // NOT IN match no room at all.
    if (earlier) {
        _db->exec(QStringLiteral("INSERT INTO server_channels (server_id, channel_type, room_id, kind, name, category_id, position) "
                                 "VALUES (?, 'text', ?, 'text', ?, ?, ?)"),
                  {server, earlier->value(0), name, category, position});
        return;
    }
    _db->transaction([&] {
        const qint64 room = addServerChannel(server, name, QStringLiteral("text"), category, camille, position);
        // The messages are dated in the past: the clock starts three hours back and add moves it
        // on by 4 minutes first, so the first is 2 h 56 old and the seventh and last 2 h 32.
        QDateTime at = now().addSecs(-3 * 3600);
        const auto add = [&](qint64 author, const QString& body) {
            at = at.addSecs(240);
            return _db->insert(QStringLiteral("INSERT INTO messages (room_id, author_id, body, created_at) VALUES (?, ?, ?, ?)"),
                               {room, author, body, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        };
        // Shared by the calls of attachImages through the capture, so the 1 + 3 + 6 + 2 = 12
        // pictures use seeds 1 to 12 and all differ.
        int seed = 1;
        // The default of -1 equals no index, so nothing is masked; passing 1, as the last call
        // does, masks the second picture.
        const auto attachImages = [&](qint64 message, qint64 owner, int count, int spoilerIndex = -1) {
            for (int i = 0; i < count; ++i) {
                const QString path = storeDemoUpload(owner, demoLandscape(seed++), QStringLiteral("png"),
                                                     QStringLiteral("image/png"), QStringLiteral("photo-%1.png").arg(i + 1));
                _db->exec(QStringLiteral("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, ?, ?, 1, ?)"),
                          {message, i, path, i == spoilerIndex ? 1 : 0});
            }
        };
        attachImages(add(noah, QStringLiteral("Le coucher de soleil d’hier soir")), noah, 1);
        attachImages(add(noah, QStringLiteral("Trois photos de la randonnée")), noah, 3);
        attachImages(add(camille, QStringLiteral("Tout l’album de la sortie")), camille, 6);
        attachImages(add(noah, QStringLiteral("Attention, la deuxième dévoile la fin du film !")), noah, 2, 1);

        // Eight frames of 12 hundredths make a loop of 0.96 s. The disc's centre goes from 20 to
        // 139 in steps of 17, so with its radius of 18 it stays within the width of 160. The
        // background uses colours 0 to 99, which leaves the brightest, 127, to the disc.
        const QByteArray gif = demoGif(
            160, 120, 8, 12,
            [](int i) -> std::array<quint8, 3> {
                return {quint8(30 + i), quint8(40 + i), quint8(90 + i)};
            },
            [](int frame, int x, int y) -> quint8 {
                const double cx = 20 + frame * 17.0;
                const double d = std::hypot(x - cx, y - 60.0);
                return d < 18 ? 127 : quint8(y * 100 / 120);
            });
        const qint64 gifMessage = add(noah, QStringLiteral(""));
        // storeDemoUpload runs while the arguments are built, so the row in uploads that the path
        // refers to exists before this insert is executed.
        _db->exec(QStringLiteral("INSERT INTO message_gifs (message_id, path) VALUES (?, ?)"),
                  {gifMessage, storeDemoUpload(noah, gif, QStringLiteral("gif"), QStringLiteral("image/gif"),
                                               QStringLiteral("rebond.gif"))});

        const QByteArray pdf = demoPdf({QStringLiteral("Programme de la sortie"), QStringLiteral("Samedi : départ à 8 h"),
                                        QStringLiteral("Dimanche : retour vers 18 h")});
        const qint64 pdfMessage = add(camille, QStringLiteral("Le programme de la sortie"));
        // Stored with is_image 0, so the library goes by the extension and lists the PDF as a
        // document.
        _db->exec(QStringLiteral("INSERT INTO message_media (message_id, position, path, is_image, is_spoiler) VALUES (?, 0, ?, 0, 0)"),
                  {pdfMessage, storeDemoUpload(camille, pdf, QStringLiteral("pdf"), QStringLiteral("application/pdf"),
                                               QStringLiteral("programme-sortie.pdf"))});

        // One constant feeds both the message and the preview's key, because the lookups compare
        // the whole address. It ends the message, so the library's link search picks up exactly
        // this text.
        const QString guide = QStringLiteral("https://exemple.quorvane.example/guide");
        add(noah, QStringLiteral("Le guide est ici : ") + guide);
        // A preview's picture is a public file of the site, like the pictures previews point at elsewhere.
        const QString picture = QStringLiteral("link-previews/") + randomHex(24) + QStringLiteral(".png");
        // QSaveFile does not create folders, so this one has to be made before the picture is
        // written.
        QDir(_options.dataDir).mkpath(QStringLiteral("link-previews"));
        QSaveFile out(QDir(_options.dataDir).filePath(picture));
        // Seed 40 lies outside the 1 to 12 used for the photos, which gives the preview a picture
        // of its own.
        const QByteArray bytes = demoLandscape(40, 240, 180);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
        // The address is the primary key, so a preview already stored for it is replaced instead
        // of making the insert fail.
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO link_previews (url, site_name, title, description, image_path) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {guide, QStringLiteral("Guide Quorvane"), QStringLiteral("Bien débuter sur Quorvane"),
                   QStringLiteral("Salons, messages privés, appels : tout ce qu’il faut savoir pour commencer."), picture});
    });
}

} // namespace qv::standin
