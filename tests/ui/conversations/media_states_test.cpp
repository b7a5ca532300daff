// The message media view-models over a recording access: the spoiler tile's reveal and its validity, the
// link preview's one request and fallbacks, the viewer's download and the shared download-and-save.
#include "ui/conversations/media/message_media_states.h"

#include "core/shared_future.h"
#include "services/api/qv_api_exception.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qv::conversations::media {
namespace {

using Json = qv::Json;

// A media access whose replies the test holds and completes.
struct RecordingMedia
{
    qint64 generation = 1;
    int clientTag = 0;
    bool privateMasked = false;
    QStringList reveals;
    QStringList previews;
    QStringList downloads;
    QStringList saves;
    qv::SharedFuture<QString> reveal;
    qv::SharedFuture<Json> preview;
    std::function<AttachmentDownload(QString)> download = [](QString) { return AttachmentDownload{"bytes"}; };
    std::function<std::optional<QUrl>(QString)> save = [](QString name) { return QUrl::fromLocalFile("/tmp/" + name); };

    MessageMediaAccess access()
    {
        MessageMediaAccess a;
        a.imageSource = [](const QString& address) { return QUrl(QStringLiteral("image://qvmedia/u/") + address); };
        a.address = [](const QString& path) {
            return path.startsWith(QLatin1String("https:")) ? path : QStringLiteral("http://127.0.0.1:8080/") + path;
        };
        a.serverBase = [] { return QUrl(QStringLiteral("http://127.0.0.1:8080/")); };
        a.memberId = [] { return qint64(7); };
        a.sessionGeneration = [this] { return generation; };
        a.client = [this]() -> const void* { return &clientTag; };
        a.revealMessageImage = [this](qint64 member, std::function<bool()>, qint64 message, qint64 image) -> QCoro::Task<QString> {
            reveals.append(QStringLiteral("%1:%2:%3").arg(member).arg(message).arg(image));
            const qv::SharedFuture<QString> held = reveal;
            co_return co_await held;
        };
        a.linkPreview = [this](QString address) -> QCoro::Task<Json> {
            previews.append(address);
            const qv::SharedFuture<Json> held = preview;
            co_return co_await held;
        };
        a.downloadMediaFile = [this](QString address, QString name) -> QCoro::Task<AttachmentDownload> {
            downloads.append(address + QLatin1Char(' ') + name);
            co_return download(name);
        };
        a.saveFile = [this](QByteArray bytes, QString title, QString name) -> QCoro::Task<std::optional<QUrl>> {
            saves.append(title + QLatin1Char('|') + name + QLatin1Char('|') + QString::fromUtf8(bytes));
            co_return save(name);
        };
        a.privateMasked = [this] { return privateMasked; };
        return a;
    }
};

QVariantMap spoilerImage(QVariant id, QVariant isSpoiler, QString url = {})
{
    QVariantMap image{{QStringLiteral("id"), id}, {QStringLiteral("is_spoiler"), isSpoiler}};
    if (!url.isEmpty())
        image.insert(QStringLiteral("url"), url);
    return image;
}

QStringList texts(const QSignalSpy& spy)
{
    QStringList list;
    for (const auto& arguments : spy)
        list.append(arguments.at(0).toString());
    return list;
}

const QString kRevealed = QStringLiteral("uploads/chat/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.png");

TEST(SpoilerTileState, RevealsThroughTheServerAndMasksAgainLocally)
{
    RecordingMedia media;
    SpoilerTileState tile(media.access());
    tile.setMemberId(7);
    tile.setMessageId(42);
    tile.setImage(spoilerImage(QStringLiteral("12"), true, QStringLiteral("uploads/chat/never-used.png")));
    EXPECT_TRUE(tile.showMask());
    EXPECT_TRUE(tile.address().isEmpty()) << "a masked tile never uses the image's own address";

    tile.reveal();
    tile.reveal();   // ignored while loading
    EXPECT_TRUE(tile.loading());
    EXPECT_EQ(media.reveals, QStringList{QStringLiteral("7:42:12")});
    media.reveal.setValue(kRevealed);
    EXPECT_FALSE(tile.loading());
    EXPECT_TRUE(tile.revealed());
    EXPECT_EQ(tile.address(), QStringLiteral("http://127.0.0.1:8080/") + kRevealed);
    EXPECT_EQ(tile.source().toString(), QStringLiteral("image://qvmedia/u/http://127.0.0.1:8080/") + kRevealed);

    tile.hide();
    EXPECT_TRUE(tile.showMask());
    EXPECT_EQ(media.reveals.size(), 1) << "masking again asks nothing";
    media.reveal = {};
    tile.reveal();
    EXPECT_EQ(media.reveals.size(), 2) << "revealing again asks the server again";
}

TEST(SpoilerTileState, FailuresLeaveTheTileMaskedWithTheirMessage)
{
    struct Case { std::exception_ptr failure; const char* notice; };
    const Case cases[] = {
        {std::make_exception_ptr(QvApiException(QStringLiteral("Accès refusé."), 403)), "Accès refusé."},
        {std::make_exception_ptr(std::runtime_error("coupé")), "Cette image est indisponible."},
    };
    for (const Case& c : cases) {
        RecordingMedia media;
        SpoilerTileState tile(media.access());
        tile.setMessageId(42);
        tile.setImage(spoilerImage(3, 1));
        QSignalSpy notices(&tile, &SpoilerTileState::notice);
        tile.reveal();
        media.reveal.setException(c.failure);
        EXPECT_EQ(texts(notices), QStringList{QString::fromUtf8(c.notice)});
        EXPECT_TRUE(tile.showMask());
        EXPECT_FALSE(tile.loading());
    }
}

TEST(SpoilerTileState, ARevealForAnotherSessionOrImageIsDropped)
{
    RecordingMedia media;
    SpoilerTileState tile(media.access());
    tile.setMessageId(42);
    tile.setImage(spoilerImage(3, true));
    QSignalSpy notices(&tile, &SpoilerTileState::notice);
    tile.reveal();
    media.generation = 2;   // signed out and in again meanwhile
    media.reveal.setValue(kRevealed);
    EXPECT_TRUE(tile.showMask());
    EXPECT_TRUE(tile.loading()) << "nothing of the old session touches the tile";
    EXPECT_TRUE(notices.isEmpty());

    // New inputs forget the revealed image and clear loading; a refreshed map of the same image does not.
    RecordingMedia second;
    SpoilerTileState other(second.access());
    other.setMessageId(42);
    other.setImage(spoilerImage(3, true));
    other.reveal();
    second.reveal.setValue(kRevealed);
    ASSERT_TRUE(other.revealed());
    other.setImage(spoilerImage(3, true, QStringLiteral("uploads/chat/x.png")));
    EXPECT_TRUE(other.revealed());
    other.setMessageId(43);
    EXPECT_TRUE(other.showMask());

    second.reveal = {};
    other.reveal();
    other.setImage(spoilerImage(4, true));
    EXPECT_FALSE(other.loading());
    second.reveal.setValue(kRevealed);
    EXPECT_TRUE(other.showMask()) << "the answer for image 3 never reveals image 4";
}

TEST(SpoilerTileState, UnmaskedImagesShowTheirAddressOrUnavailable)
{
    RecordingMedia media;
    SpoilerTileState tile(media.access());
    tile.setImage(spoilerImage(1, false, QStringLiteral("uploads/chat/b.png")));
    EXPECT_FALSE(tile.showMask());
    EXPECT_EQ(tile.address(), QStringLiteral("http://127.0.0.1:8080/uploads/chat/b.png"));
    tile.setImage(spoilerImage(2, QStringLiteral("0")));
    EXPECT_TRUE(tile.address().isEmpty()) << "Image indisponible";
    tile.setImage(spoilerImage(3, QStringLiteral("true"), QStringLiteral("uploads/chat/c.png")));
    EXPECT_TRUE(tile.showMask());
}

TEST(LinkPreviewState, OneRequestPerStateAndFallbacksWhileItLoadsOrFails)
{
    RecordingMedia media;
    LinkPreviewState preview(media.access());
    preview.setAddress(QStringLiteral("https://www.example.org/page"));
    EXPECT_TRUE(preview.loading());
    EXPECT_EQ(preview.siteLabel(), QStringLiteral("example.org"));
    EXPECT_EQ(preview.description(), QStringLiteral("https://www.example.org/page"));
    preview.setAddress(QStringLiteral("https://other.example.org/"));
    EXPECT_EQ(media.previews.size(), 1) << "a later address starts no second request";

    media.preview.setValue(Json{{"site_name", "Exemple"}, {"title", "Titre"}, {"image_url", "ftp://example.org/a.png"}});
    EXPECT_FALSE(preview.loading());
    EXPECT_EQ(preview.siteLabel(), QStringLiteral("Exemple"));
    EXPECT_EQ(preview.title(), QStringLiteral("Titre"));
    EXPECT_TRUE(preview.imageSource().isEmpty()) << "another scheme shows the open icon";

    RecordingMedia failing;
    LinkPreviewState broken(failing.access());
    broken.setAddress(QStringLiteral("https://www.example.org/page"));
    failing.preview.setException(std::make_exception_ptr(QvApiException(QStringLiteral("Erreur"), 500)));
    EXPECT_FALSE(broken.loading());
    EXPECT_EQ(broken.title(), QStringLiteral("example.org"));
}

TEST(MediaViewerState, DownloadsTheShownImageUnderItsProposedName)
{
    RecordingMedia media;
    MediaViewerState viewer(media.access());
    viewer.setAddresses({QStringLiteral("http://127.0.0.1:8080/api/message-media.php?path=uploads/chat/abc.png"),
                         QStringLiteral("https://cdn.example.org/dir/")});
    QSignalSpy notices(&viewer, &MediaViewerState::notice);
    viewer.download();
    EXPECT_EQ(media.downloads, QStringList{QStringLiteral(
                                   "http://127.0.0.1:8080/api/message-media.php?path=uploads/chat/abc.png abc.png")});
    EXPECT_EQ(media.saves, QStringList{QStringLiteral("Enregistrer le fichier|abc.png|bytes")});
    EXPECT_EQ(texts(notices), QStringList{QStringLiteral("Téléchargement terminé.")});
    EXPECT_FALSE(viewer.downloading());

    viewer.setIndex(1);
    EXPECT_EQ(viewer.counter(), QStringLiteral("2 / 2"));
    EXPECT_EQ(viewer.fileName(), QStringLiteral("image-quorvane.jpg"));
    viewer.setIndex(5);
    EXPECT_EQ(viewer.index(), 1);
}

TEST(MediaViewerState, APrivateImageUnderStreamerModeIsNotSaved)
{
    RecordingMedia media;
    media.privateMasked = true;
    MediaViewerState viewer(media.access());
    viewer.setAddresses({QStringLiteral("https://cdn.example.org/a.png")});
    QSignalSpy notices(&viewer, &MediaViewerState::notice);
    viewer.download();   // not private: saved as usual
    viewer.setPrivateConversation(true);
    viewer.download();
    EXPECT_EQ(media.downloads.size(), 1);
    EXPECT_EQ(texts(notices),
              (QStringList{QStringLiteral("Téléchargement terminé."),
                           QStringLiteral("Désactivez le masquage des discussions privées pour télécharger cette image.")}));
}

TEST(DownloadRemoteFile, SanitisesAsksWhereAndReportsEachOutcome)
{
    struct Case
    {
        const char* name;
        std::function<AttachmentDownload(QString)> download;
        std::function<std::optional<QUrl>(QString)> save;
        QStringList notices;
        const char* savedAs;
    };
    const auto ok = [](QString) { return AttachmentDownload{"bytes"}; };
    const auto saved = [](QString name) { return std::optional<QUrl>(QUrl::fromLocalFile("/tmp/" + name)); };
    const Case cases[] = {
        {"rapport:final?.pdf", ok, saved, {QStringLiteral("Téléchargement terminé.")}, "rapport_final_.pdf"},
        {"...", ok, saved, {QStringLiteral("Téléchargement terminé.")}, "telechargement-quorvane"},
        {"cancel.pdf", ok, [](QString) { return std::optional<QUrl>(); }, {}, "cancel.pdf"},
        {"big.pdf",
         [](QString) -> AttachmentDownload {
             throw AttachmentDownloadException(AttachmentDownloadFailure::tooLarge,
                                               QStringLiteral("Le fichier dépasse la limite de téléchargement de 16 Mo."));
         },
         saved, {QStringLiteral("Le fichier dépasse la limite de téléchargement de 16 Mo.")}, nullptr},
        {"locked.pdf", ok,
         [](QString) -> std::optional<QUrl> { throw std::runtime_error("disque plein"); },
         {QStringLiteral("Impossible d’enregistrer ce fichier.")}, "locked.pdf"},
    };
    for (const Case& c : cases) {
        RecordingMedia media;
        media.download = c.download;
        media.save = c.save;
        QObject context;
        QStringList notices;
        auto notify = [&notices](const QString& text) { notices.append(text); };
        QCoro::waitFor(downloadRemoteFile(media.access(), &context, QStringLiteral("http://127.0.0.1:8080/f"),
                                          QString::fromUtf8(c.name), notify));
        EXPECT_EQ(notices, c.notices) << c.name;
        if (c.savedAs)
            EXPECT_EQ(media.saves.value(0).section(QLatin1Char('|'), 1, 1), QString::fromUtf8(c.savedAs)) << c.name;
        else
            EXPECT_TRUE(media.saves.isEmpty()) << c.name;
    }

    // No address: nothing at all; a context gone meanwhile: nothing said.
    RecordingMedia media;
    QStringList notices;
    auto notify = [&notices](const QString& text) { notices.append(text); };
    QCoro::waitFor(downloadRemoteFile(media.access(), nullptr, QString(), QStringLiteral("a.pdf"), notify));
    QCoro::waitFor(downloadRemoteFile(media.access(), nullptr, QStringLiteral("http://127.0.0.1:8080/f"),
                                      QStringLiteral("a.pdf"), notify));
    EXPECT_EQ(media.downloads.size(), 1);
    EXPECT_TRUE(notices.isEmpty());
}

} // namespace
} // namespace qv::conversations::media
