#include "services/api/attachment_download.h"

#include "core/fake_clock.h"
#include "image_bytes.h"
#include "l10n/app_language.h"
#include "support/await_task.h"
#include "support/fake_server.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::FakeReply;
using qv::test::FakeServer;
using Failure = AttachmentDownloadFailure;

namespace {

FakeReply typed(const QByteArray& body, const QByteArray& type)
{
    FakeReply reply;
    reply.body = body;
    reply.headers = {{"Content-Type", type}};
    return reply;
}

struct Outcome
{
    std::optional<Failure> kind;
    QString message;
    std::optional<int> detail;
    QByteArray bytes;
};

class AttachmentDownloadTest : public testing::Test
{
protected:
    Outcome fetch(const QString& address, const QString& fileName, bool followRedirects = true)
    {
        AttachmentDownloadService service(nullptr, followRedirects, 15000, 30000, nullptr, &clock);
        Outcome outcome;
        try {
            outcome.bytes = awaitTask(service.fetch(address, fileName)).bytes;
        } catch (const AttachmentDownloadException& error) {
            outcome.kind = error.kind();
            outcome.message = error.message();
            outcome.detail = error.detail();
        }
        return outcome;
    }
    QString at(const QString& path) const { return server.url(path).toString(); }

    FakeServer server;
    qv::FakeClock clock;
};

TEST_F(AttachmentDownloadTest, RefusesAddressesThatAreNotPlainHttpBeforeSending)
{
    for (const QString& address : {QStringLiteral("ftp://127.0.0.1/file.pdf"), QStringLiteral("https:///file.pdf"),
                                  QStringLiteral("http://user:secret@127.0.0.1/file.pdf"),
                                  QStringLiteral("file:///etc/passwd"), QStringLiteral("uploads/chat/a.pdf")}) {
        const Outcome outcome = fetch(address, QStringLiteral("a.pdf"));
        EXPECT_EQ(outcome.kind, Failure::invalidUrl) << address.toStdString();
        EXPECT_EQ(outcome.message, QStringLiteral("Le lien de téléchargement est invalide."));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AttachmentDownloadTest, StatusSizeAndTypeRules)
{
    const QByteArray cap(AttachmentDownloadService::maxBytes, 'a');
    struct Case
    {
        const char* name;
        FakeReply reply;
        QString fileName;
        std::optional<Failure> kind;
        QString message;
    };
    FakeReply overCap;
    overCap.chunks = {cap, "b"};
    FakeReply announcedOverCap = FakeReply::text("x");
    announcedOverCap.headers = {{"Content-Length", "16777217"}};
    const Case cases[] = {
        {"not found", FakeReply::text("gone", 404), "a.pdf", Failure::http,
         QStringLiteral("Le fichier n’est pas disponible (HTTP 404).")},
        {"no content", FakeReply::text("", 204), "a.pdf", Failure::http,
         QStringLiteral("Le fichier n’est pas disponible (HTTP 204).")},
        {"empty", FakeReply::text(""), "a.pdf", Failure::empty, QStringLiteral("Le serveur a retourné un fichier vide.")},
        {"exactly the cap", typed(cap, "application/pdf"), "a.pdf", std::nullopt, {}},
        {"one byte over", overCap, "a.bin", Failure::tooLarge,
         QStringLiteral("Le fichier dépasse la limite de téléchargement de 16 Mo.")},
        {"announced over", announcedOverCap, "a.bin", Failure::tooLarge,
         QStringLiteral("Le fichier dépasse la limite de téléchargement de 16 Mo.")},
        {"png named JPG", FakeReply::text(media_test::png()), "photo.JPG", Failure::invalidImage,
         QStringLiteral("Le fichier reçu n’est pas une image valide du format attendu.")},
        {"png without extension", typed(media_test::png(), "image/png"), "photo",
         std::nullopt, {}},
        {"text said to be jpeg", typed("hello", "image/jpeg; q=1"), "notes.txt",
         Failure::invalidImage, QStringLiteral("Le fichier reçu n’est pas une image valide du format attendu.")},
        {"octet stream", typed("data", "application/octet-stream"), "blob",
         std::nullopt, {}},
    };
    for (const Case& c : cases) {
        server.enqueue("/file", c.reply);
        const Outcome outcome = fetch(at(QStringLiteral("/file")), c.fileName);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        if (!c.kind) {
            EXPECT_FALSE(outcome.bytes.isEmpty()) << c.name;
        }
    }
    server.enqueue("/file", FakeReply::text("", 503));
    EXPECT_EQ(fetch(at(QStringLiteral("/file")), QStringLiteral("a")).detail, 503);
}

// A member reading another language gets the failure in it, the status in its place.
TEST_F(AttachmentDownloadTest, FailuresAreToldInTheInterfaceLanguage)
{
    QTemporaryDir folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    struct Case
    {
        const char* code;
        const char* notFound;
        const char* empty;
    };
    const Case cases[] = {
        {"en", "The file is not available (HTTP 404).", "The server returned an empty file."},
        {"de", "Die Datei ist nicht verfügbar (HTTP 404).", "Der Server hat eine leere Datei geliefert."},
        {"fr", "Le fichier n’est pas disponible (HTTP 404).", "Le serveur a retourné un fichier vide."},
    };
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        server.enqueue("/file", FakeReply::text("gone", 404));
        EXPECT_EQ(fetch(at(QStringLiteral("/file")), QStringLiteral("a.pdf")).message, QString::fromUtf8(c.notFound))
            << c.code;
        server.enqueue("/file", FakeReply::text(""));
        EXPECT_EQ(fetch(at(QStringLiteral("/file")), QStringLiteral("a.pdf")).message, QString::fromUtf8(c.empty))
            << c.code;
    }
    AppLanguage::setQmlInstance(nullptr);
}

TEST_F(AttachmentDownloadTest, RedirectsAreCheckedHopByHop)
{
    // Another host (localhost is not 127.0.0.1) over plain http is followed.
    const QString elsewhere = QStringLiteral("http://localhost:%1/final").arg(server.port());
    server.enqueue("/start", FakeReply::text("", 302).header("Location", elsewhere.toUtf8()));
    server.enqueue("/final", typed("report", "text/plain"));
    EXPECT_EQ(fetch(at(QStringLiteral("/start")), QStringLiteral("r.txt")).bytes, "report");

    const QString withUser = QStringLiteral("http://me:pw@127.0.0.1:%1/final").arg(server.port());
    server.enqueue("/start", FakeReply::text("", 302).header("Location", withUser.toUtf8()));
    Outcome refused = fetch(at(QStringLiteral("/start")), QStringLiteral("r.txt"));
    EXPECT_EQ(refused.kind, Failure::invalidUrl);
    EXPECT_EQ(refused.message, QStringLiteral("La redirection du téléchargement est invalide."));

    server.enqueue("/start", FakeReply::text("", 302).header("Location", "ftp://127.0.0.1/final"));
    EXPECT_EQ(fetch(at(QStringLiteral("/start")), QStringLiteral("r.txt")).kind, Failure::invalidUrl);

    // The first request and three redirects; the fourth redirect is refused.
    server.clearRequests();
    for (int i = 0; i < 4; ++i)
        server.enqueue("/loop", FakeReply::text("", 302).header("Location", "/loop"));
    EXPECT_EQ(fetch(at(QStringLiteral("/loop")), QStringLiteral("r.txt")).kind, Failure::network);
    EXPECT_EQ(server.requests().size(), 4);

    // Without following (protected files), a redirect is a refused status.
    server.clearRequests();
    server.enqueue("/start", FakeReply::text("", 302).header("Location", elsewhere.toUtf8()));
    const Outcome notFollowed = fetch(at(QStringLiteral("/start")), QStringLiteral("r.txt"), false);
    EXPECT_EQ(notFollowed.kind, Failure::http);
    EXPECT_EQ(notFollowed.detail, 302);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(AttachmentDownloadTest, AStalledTransferEndsAfterThirtySeconds)
{
    FakeReply stalled;
    stalled.chunks = {"first", "never"};
    stalled.chunkDelayMs = 600000;
    server.enqueue("/slow", stalled);
    AttachmentDownloadService service(nullptr, true, 15000, 30000, nullptr, &clock);
    std::optional<AttachmentDownloadException> failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await service.fetch(at(QStringLiteral("/slow")), QStringLiteral("a.txt"));
        } catch (const AttachmentDownloadException& error) {
            failure = error;
        }
    };
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    QTest::qWait(300);  // the first chunk arrives over loopback
    clock.advance(29999);
    EXPECT_FALSE(failure);
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->kind(), Failure::timeout);
    EXPECT_EQ(failure->message(), QStringLiteral("Le téléchargement a pris trop de temps. Réessayez."));
}

TEST_F(AttachmentDownloadTest, AListedLengthEndsTheBodyOnAConnectionKeptOpen)
{
    // The transport cannot read a listed length and would wait for the server to close the connection,
    // which a kept-alive one never does: the body ends at the announced length.
    struct Case
    {
        const char* name;
        qv::test::HeaderList headers;
        QByteArray body;
        std::optional<Failure> kind;
    };
    const Case cases[] = {
        {"one listed header", {{"Content-Length", "10, 10"}}, "0123456789", std::nullopt},
        {"two equal headers", {{"Content-Length", "10"}, {"Content-Length", "10"}}, "0123456789", std::nullopt},
        {"a listed zero", {{"Content-Length", "0, 0"}}, "", Failure::empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReply reply = typed(c.body, "text/plain");
        reply.headers.append(c.headers);
        server.enqueue("/file", reply);
        AttachmentDownloadService service(nullptr, true, 15000, 30000, nullptr, &clock);
        std::optional<Outcome> outcome;
        auto run = [&]() -> QCoro::Task<void> {
            Outcome result;
            try {
                result.bytes = (co_await service.fetch(at(QStringLiteral("/file")), QStringLiteral("a.txt"))).bytes;
            } catch (const AttachmentDownloadException& error) {
                result.kind = error.kind();
            }
            outcome = result;
        };
        auto task = run();
        const bool ended = QTest::qWaitFor([&] { return outcome.has_value(); }, 3000);
        EXPECT_TRUE(ended) << "the download waited for the connection to close";
        if (!ended) {
            clock.advance(30000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }));
        }
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(outcome->bytes, c.body);
    }
}

TEST(AttachmentDownloadRules, AnnouncedLength)
{
    struct Case
    {
        QList<QByteArray> values;
        std::optional<qint64> length;  // none with `fails` false: no header
        bool fails;
    };
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"42"}, 42, false},
        {{"42, 42"}, 42, false},
        {{"42", "42"}, 42, false},
        {{"0"}, 0, false},
        {{"42, 43"}, std::nullopt, true},
        {{"-1"}, std::nullopt, true},
        {{"1e3"}, std::nullopt, true},
        {{"42,"}, std::nullopt, true},
        {{"+42"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        HttpHeaders headers;
        for (const QByteArray& value : c.values)
            headers.append({"Content-Length", value});
        try {
            EXPECT_EQ(AttachmentDownloadService::_announcedLength(headers), c.length) << c.values.join('|').data();
            EXPECT_FALSE(c.fails) << c.values.join('|').data();
        } catch (const AttachmentDownloadException& error) {
            EXPECT_TRUE(c.fails) << c.values.join('|').data();
            EXPECT_EQ(error.kind(), Failure::invalidLength);
            EXPECT_EQ(error.message(), QStringLiteral("Le serveur a annoncé une taille de fichier invalide."));
        }
    }
}

TEST(AttachmentDownloadRules, ContentTypeNormalisation)
{
    using S = AttachmentDownloadService;
    EXPECT_EQ(S::_normalizeMime(QStringLiteral(" Image/JPG ; charset=x")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(S::_normalizeMime(QStringLiteral("audio/wave")), QStringLiteral("audio/wav"));
    EXPECT_EQ(S::_normalizeMime(QStringLiteral("text/plain\nx")), std::nullopt);
    EXPECT_EQ(S::_normalizeMime(QStringLiteral("nonsense")), std::nullopt);
    EXPECT_EQ(S::_validatedMime("%PDF", QStringLiteral("r.PDF"), std::nullopt), QStringLiteral("application/pdf"));
    EXPECT_EQ(S::_validatedMime("x", QStringLiteral("r.pdf"), QStringLiteral("text/csv")), QStringLiteral("text/csv"));
    EXPECT_EQ(S::_validatedMime("x", QStringLiteral("r"), std::nullopt), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(S::_validatedMime(media_test::gif(), QStringLiteral("a.gif"), QStringLiteral("text/plain")),
              QStringLiteral("image/gif"));
}

TEST(AttachmentDownloadRules, ImageSniffer)
{
    using media_test::png;
    QByteArray badLengthPng = png();
    badLengthPng[11] = 14;
    QByteArray vp8l = media_test::webpVp8x();
    vp8l.replace(12, 4, "VP8L");
    vp8l[20] = 0x2F;
    QByteArray truncatedRiff = media_test::webpVp8x();
    truncatedRiff.chop(1);
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::optional<QString> mime;
    } cases[] = {
        {"png", png(), QStringLiteral("image/png")},
        {"png of 32 bytes", png().left(32), std::nullopt},
        {"png of width 0", png(0, 1), std::nullopt},
        {"png header length not 13", badLengthPng, std::nullopt},
        {"gif", media_test::gif(), QStringLiteral("image/gif")},
        {"gif of height 0", QByteArray("GIF87a\x01\x00\x00\x00\x00\x00\x00", 13), std::nullopt},
        {"baseline jpeg", media_test::jpeg(0xC0), QStringLiteral("image/jpeg")},
        {"progressive jpeg", media_test::jpeg(0xC2), QStringLiteral("image/jpeg")},
        {"jpeg with scan first", media_test::jpeg(0xC0, true), std::nullopt},
        {"jpeg cut inside a segment", media_test::jpeg().left(10), std::nullopt},
        {"webp extended", media_test::webpVp8x(), QStringLiteral("image/webp")},
        {"webp lossless", vp8l, QStringLiteral("image/webp")},
        {"webp key frame", media_test::webpVp8(true), QStringLiteral("image/webp")},
        {"webp inter frame", media_test::webpVp8(false), std::nullopt},
        {"webp riff longer than data", truncatedRiff, std::nullopt},
        {"text", "just some text here", std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttachmentDownloadService::_imageHeaderMime(c.bytes), c.mime) << c.name;
    // No input of any length reads past its end.
    for (const QByteArray& whole : {png(), media_test::gif(), media_test::jpeg(), media_test::webpVp8(true), vp8l}) {
        for (qsizetype n = 0; n <= whole.size(); ++n)
            AttachmentDownloadService::_imageHeaderMime(QByteArray(whole.constData(), n));
    }
}

TEST(AttachmentDownloadRules, SanitizeFileName)
{
    const QString longBase(126, QLatin1Char('a'));
    // 115 'b', then a character outside the first plane straddling the 116-unit cut.
    const QString pairAtCut = QString(115, QLatin1Char('b')) + QStringLiteral("😀") + QString(20, QLatin1Char('c'))
        + QStringLiteral(".pdf");
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("..rapport.. "), QStringLiteral("rapport")},
        {QStringLiteral("a:b?.txt"), QStringLiteral("a_b_.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
        {QStringLiteral("x\u202Etxt.exe"), QStringLiteral("x_txt.exe")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here")},
        {QStringLiteral(". . ."), QStringLiteral("telechargement-quorvane")},
        {QString(), QStringLiteral("telechargement-quorvane")},
        {longBase + QStringLiteral(".pdf"), QString(116, QLatin1Char('a')) + QStringLiteral(".pdf")},
        {QString(130, QLatin1Char('a')), QString(120, QLatin1Char('a'))},
        {pairAtCut, QString(115, QLatin1Char('b')) + QStringLiteral(".pdf")},
        // The cut must not leave a final blank or dot, which Windows would strip from the saved name.
        {QString(119, QLatin1Char('a')) + QStringLiteral(" ") + QString(15, QLatin1Char('b')), QString(119, QLatin1Char('a'))},
        {QString(118, QLatin1Char('a')) + QStringLiteral(". ") + QString(15, QLatin1Char('b')), QString(118, QLatin1Char('a'))},
        {QStringLiteral("CON"), QStringLiteral("CON_")},
        {QStringLiteral("nul.txt"), QStringLiteral("nul_.txt")},
        {QStringLiteral("Com1.tar.gz"), QStringLiteral("Com1_.tar.gz")},
        {QStringLiteral("lpt9"), QStringLiteral("lpt9_")},
        {QStringLiteral("CONSOLE.txt"), QStringLiteral("CONSOLE.txt")},
        {QStringLiteral("com0.txt"), QStringLiteral("com0.txt")},
        // The cut can end on a blank or a dot, which Windows strips from a name: trimmed again.
        {QString(119, QLatin1Char('a')) + QStringLiteral(" b") + QString(10, QLatin1Char('c')),
         QString(119, QLatin1Char('a'))},
        {QString(118, QLatin1Char('a')) + QStringLiteral(". ") + QString(20, QLatin1Char('c')),
         QString(118, QLatin1Char('a'))},
        {QStringLiteral(". ") + QString(200, QLatin1Char(' ')) + QStringLiteral("x"),
         QStringLiteral("telechargement-quorvane")},
        // ... and can leave a device name behind.
        {QStringLiteral("CON") + QString(200, QLatin1Char(' ')) + QStringLiteral("x"), QStringLiteral("CON_")},
        {QStringLiteral("aux") + QString(200, QLatin1Char(' ')) + QStringLiteral(".txt"),
         QStringLiteral("aux") + QString(112, QLatin1Char(' ')) + QStringLiteral("_.txt")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AndroidDownloadService::sanitizeFileName(c.input), c.expected) << c.input.toStdString();
}

}  // namespace
