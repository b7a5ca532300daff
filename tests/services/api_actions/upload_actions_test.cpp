// The catalogue's file operations: the multipart form each one sends (fields in order, the file under its
// field), the result read from the reply, their own failure texts, and the voice-note playback file.

#include "action_fixture.h"

#include "models/content_audience.h"
#include "models/qv_user.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qv::test {
namespace {

// The parts of a multipart/form-data body, each as "name=value" or, for a file, "name@filename".
QStringList formParts(const FakeRequest& request)
{
    // The boundary is announced in the Content-Type header, so the header has to be read before
    // the body can be split.
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    // Returns a readable marker instead of an empty list, so a failed comparison says at once that
    // the request was not a form.
    if (at < 0)
        return {QStringLiteral("(not multipart)")};
    // The 9 is the length of "boundary=". Everything up to the end of the header is taken, so the
    // boundary must be its last parameter.
    QByteArray boundary = type.mid(at + 9);
    // The boundary may be quoted in the header, but the quotes never occur in the body. Taking
    // size minus 2 characters from index 1 drops the opening and the closing quote.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QStringList parts;
    const QByteArray& body = request.body;
    // In the body the boundary is preceded by two more dashes, as the multipart format demands.
    const QByteArray delimiter = "--" + boundary;
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        // Two dashes right after the delimiter mark the end of the form; without this check the
        // closing line would be added as one more part.
        if (body.mid(from, 2) == "--")
            break;
        // Searching starts behind the current delimiter, so it finds the next one. It gives -1
        // when there is none, which ends the loop after this part.
        const qsizetype next = body.indexOf(delimiter, from);
        QByteArray part = body.mid(from, next - from);
        // The line break after the delimiter belongs to the delimiter line, not to the part.
        if (part.startsWith("\r\n"))
            part = part.mid(2);
        // The break before the next delimiter is not content either. Only one is removed, so a
        // value that itself ends in a line break keeps it.
        if (part.endsWith("\r\n"))
            part.chop(2);
        // The first blank line separates headers from content. Later blank lines belong to the
        // value and stay in it; the 4 below skips the separator.
        const qsizetype split = part.indexOf("\r\n\r\n");
        const QByteArray headers = part.left(split);
        const QByteArray content = part.mid(split + 4);
        // This pattern also fits the tail of filename="...", and the first match wins. It
        // therefore relies on name standing before filename in the header.
        static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
        const QString headerText = QString::fromUtf8(headers);
        const QString name = nameRe.match(headerText).captured(1);
        const auto file = fileRe.match(headerText);
        parts.append(file.hasMatch() ? name + QLatin1Char('@') + file.captured(1)
                                     : name + QLatin1Char('=') + QString::fromUtf8(content));
        from = next;
    }
    return parts;
}

using UploadCall = std::function<QCoro::Task<Json>(Units&, const QString& file)>;

// One upload and what it must cause: the call runs against the queued reply, then path, form and
// result are compared with what the fake server received and what came back.
struct UploadCase {
    const char* label;
    // Gets the client and the path of the file to send. Both arrive by reference and the call is a
    // coroutine, so they must stay alive until its task is finished.
    UploadCall call;
    const char* path;     // the endpoint requested
    const char* form;     // the parts, joined with " | "
    const char* reply;
    // JSON text, so a plain string result needs its own quotes, as in R"("uploads/x/1.png")".
    const char* result;
};

// Adds to the action fixture a file to send, a runner for upload tables and a way to make the
// connection fail.
class UploadTest : public ActionTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready before its folder is written to.
        ActionTest::SetUp();
        // Placed in a subfolder on purpose: the forms expect just "icon.png", so a path leaking
        // into the filename would show.
        file = folder.write(QStringLiteral("pictures/icon.png"), QByteArray("PNGDATA"));
    }

    void runUploads(const std::vector<UploadCase>& cases, Units& client)
    {
        for (const UploadCase& c : cases) {
            SCOPED_TRACE(c.label);
            // Drops what the previous case sent, otherwise the check for exactly one request below
            // would count it too.
            server.clearRequests();
            // The reply must be queued before the call, because finish() returns only when the
            // call has ended.
            server.enqueue(FakeReply::json(c.reply));
            Json result;
            try {
                result = finish(c.call(client, file));
            } catch (const std::exception& error) {
                // Records the failure and moves on, so one throwing upload does not hide the
                // results of the cases after it.
                ADD_FAILURE() << "failed: " << error.what();
                continue;
            }
            // Guards the first() below against an empty list. Unlike the other checks it leaves
            // the function, so the remaining cases are not run.
            ASSERT_EQ(server.requests().size(), 1);
            const FakeRequest& request = server.requests().first();
            EXPECT_EQ(request.path(), QByteArray(c.path));
            EXPECT_EQ(formParts(request).join(QStringLiteral(" | ")), QString::fromUtf8(c.form));
            // The expected text is parsed and dumped again, so that spacing in the table cannot
            // cause a difference.
            EXPECT_EQ(result.dump(), Json::parse(c.result).dump());
        }
    }

    // The connection closes without an answer, however often the transport tries again.
    void dropEveryRequest()
    {
        // A handler is used instead of queued replies because the number of attempts is not fixed:
        // it drops however many requests come. The tests below call this as their last step, since
        // it affects whatever is sent afterwards.
        server.setHandler([](const FakeRequest&) {
            FakeReply reply;
            reply.drop = true;
            return std::optional<FakeReply>(reply);
        });
    }

    QString file;
};

// The usual answer to an upload. The address sits inside `media`, so a result of "uploads/x/1.png"
// proves that it was unwrapped.
const char* const kMedia = R"({"media":{"url":"uploads/x/1.png"}})";

TEST_F(UploadTest, UploadsSendTheirKindFieldsAndFile)
{
    // Most rows return just the address. The soundboard row returns an object instead, with the
    // address as file_path and the type audio/mpeg, although the reply names no type and the file
    // sent is called icon.png.
    const std::vector<UploadCase> cases = {
        {"uploadGroupIcon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return toStd(co_await a.rooms.uploadGroupIcon(7, f)); },
         "/api/upload.php", "csrf= | kind=group_icon | conversation_id=7 | image@icon.png", kMedia,
         R"("uploads/x/1.png")"},
        {"uploadStoryMedia",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return toStd(co_await a.community.uploadStoryMedia(f)); },
         "/api/upload.php", "csrf= | kind=story_media | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadAdvertisementMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The flag again chooses between banner and icon, here advertisement_banner; the form
             // is otherwise the same for both.
             co_return toStd(co_await a.community.uploadAdvertisementMedia(f, true));
         },
         "/api/upload.php", "csrf= | kind=advertisement_banner | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadAdvertisementMedia icon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.community.uploadAdvertisementMedia(f, false));
         },
         "/api/upload.php", "csrf= | kind=advertisement_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityEventMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.community.uploadCommunityEventMedia(f, true));
         },
         "/api/upload.php", "csrf= | kind=event_banner | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityEventMedia icon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.community.uploadCommunityEventMedia(f, false));
         },
         "/api/upload.php", "csrf= | kind=event_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityTeamIcon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.community.uploadCommunityTeamIcon(f));
         },
         "/api/upload.php", "csrf= | kind=team_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadCommunityMedia entrance sound",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The member is an argument here, so expected_user_id=12 is sent although this client
             // is not bound. The entrance sound goes under `file`, whereas the server tag in the
             // next case goes under `image`.
             co_return toStd(co_await a.community.uploadCommunityMedia(f, true, 12));
         },
         "/api/upload.php", "csrf= | kind=voice_entrance_audio | expected_user_id=12 | file@icon.png", kMedia,
         R"("uploads/x/1.png")"},
        {"uploadCommunityMedia server tag",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.community.uploadCommunityMedia(f, false, 12));
         },
         "/api/upload.php", "csrf= | kind=server_tag_icon | expected_user_id=12 | image@icon.png", kMedia,
         R"("uploads/x/1.png")"},
        {"uploadServerMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return toStd(co_await a.servers.uploadServerMedia(f, true)); },
         "/api/upload.php", "csrf= | kind=server_banner | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadServerMedia icon",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return toStd(co_await a.servers.uploadServerMedia(f, false)); },
         "/api/upload.php", "csrf= | kind=server_icon | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadServerPostMedia logo",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.servers.uploadServerPostMedia(f, false, 3));
         },
         "/api/upload.php", "csrf= | kind=post_logo | server_id=3 | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadServerPostMedia banner",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.servers.uploadServerPostMedia(f, true, 3));
         },
         "/api/upload.php", "csrf= | kind=post_banner | server_id=3 | image@icon.png", kMedia, R"("uploads/x/1.png")"},
        {"uploadSoundboardAudio",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.calls.uploadSoundboardAudio(f); },
         "/api/upload.php", "csrf= | kind=soundboard_audio | file@icon.png", kMedia,
         R"({"file_path":"uploads/x/1.png","mime_type":"audio/mpeg"})"},
        {"uploadStudyPdf",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.study.uploadStudyPdf(f, 5); },
         "/api/study-upload.php", "csrf= | class_id=5 | file@icon.png", R"({"document":{"id":1}})",
         R"({"document":{"id":1}})"},
    };
    runUploads(cases, *api);
}


TEST_F(UploadTest, AccountBoundUploadsCarryTheMember)
{
    // These run on the bound client, whose member 77 must appear after the upload's own fields and
    // directly before the file. The study and group cases are also run unbound above, so the two
    // forms differ by exactly that part.
    const std::vector<UploadCase> cases = {
        {"uploadServerProfileAvatar",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             co_return toStd(co_await a.servers.uploadServerProfileAvatar(3, f));
         },
         "/api/upload.php", "csrf= | kind=server_profile_avatar | server_id=3 | expected_user_id=77 | image@icon.png",
         kMedia, R"("uploads/x/1.png")"},
        {"uploadSticker",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // The call takes the name before the pack, but the form sends pack_id before name.
             co_return co_await a.messages.uploadSticker(f, QStringLiteral("Chat"), 4);
         },
         "/api/sticker-upload.php", "csrf= | pack_id=4 | name=Chat | expected_user_id=77 | file@icon.png",
         R"({"sticker":{"id":9}})", R"({"sticker":{"id":9}})"},
        {"uploadBugReportScreenshot",
         [](Units& a, const QString& f) -> QCoro::Task<Json> {
             // This endpoint has no `kind` part and its own file field, `screenshot`. The result
             // is a reference made of a prefix and 48 hex digits, not an address under uploads/.
             co_return toStd(co_await a.account.uploadBugReportScreenshot(f));
         },
         "/api/bug-report-media.php", "csrf= | expected_user_id=77 | screenshot@icon.png",
         R"({"screenshot_path":"bug-report-media:0123456789abcdef0123456789abcdef0123456789abcdef"})",
         R"("bug-report-media:0123456789abcdef0123456789abcdef0123456789abcdef")"},
        {"uploadStudyPdf on a bound client",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.study.uploadStudyPdf(f, 5); },
         "/api/study-upload.php", "csrf= | class_id=5 | expected_user_id=77 | file@icon.png", "{}", "{}"},
        {"uploadGroupIcon on a bound client",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return toStd(co_await a.rooms.uploadGroupIcon(7, f)); },
         "/api/upload.php", "csrf= | kind=group_icon | conversation_id=7 | expected_user_id=77 | image@icon.png",
         kMedia, R"("uploads/x/1.png")"},
    };
    runUploads(cases, *bound);
}

TEST_F(UploadTest, BugReportScreenshotIsFetchedByItsDigitsOnly)
{
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");
    server.enqueue(FakeReply::text("PNG"));
    // The prefix is cut off before the request: only the 48 digits go into the query, as the
    // target below shows.
    EXPECT_EQ(run(bound->account.bugReportScreenshotBytes(QStringLiteral("bug-report-media:") + hex)), QByteArray("PNG"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.lastRequest().method, QByteArray("GET"));
    EXPECT_EQ(server.lastRequest().target, "/api/bug-report-media.php?id=" + hex.toUtf8());
    // A GET has no form to hold expected_user_id, so the bound member is named in a header.
    EXPECT_EQ(server.lastRequest().header("X-Quorvane-Expected-User"), QByteArray("77"));

    server.clearRequests();
    // Three near misses: the digits without the prefix, the digits in upper case, and a valid
    // reference followed by a line break. The last one matters because a pattern that ends in $
    // alone would still match it.
    for (const QString& bad : {hex, QStringLiteral("bug-report-media:") + hex.toUpper(),
                               QStringLiteral("bug-report-media:") + hex + QStringLiteral("\n")}) {
        const QvApiException error = failure(bound->account.bugReportScreenshotBytes(bad));
        EXPECT_EQ(error.message(), QStringLiteral("Capture invalide."));
        // The status 422 is set by the client itself, as no reply was queued and no request may be
        // sent.
        EXPECT_EQ(error.statusCode(), 422);
    }
    // Checked once after the loop, and so covers all three references.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UploadTest, UnconfirmedScreenshotIsRefused)
{
    // Successful replies whose content is unusable: an id that is too short, a number in place of
    // text, and no path at all. They must end in the same message instead of passing a bad
    // reference on.
    for (const char* reply : {R"({"screenshot_path":"bug-report-media:abc"})", R"({"screenshot_path":4})", "{}"}) {
        SCOPED_TRACE(reply);
        server.enqueue(FakeReply::json(reply));
        EXPECT_EQ(failure(bound->account.uploadBugReportScreenshot(file)).message(),
                  QStringLiteral("La capture n’a pas été confirmée par le serveur."));
    }
}

TEST_F(UploadTest, ProfileMediaIsItsOwnRequest)
{
    server.enqueue(FakeReply::json(R"({"user":{"id":77,"username":"zoé","avatar_path":"uploads/a/1.png"}})"));
    // True sends the picture as the avatar, false further down as the banner. The profile is built
    // from `user` in the reply.
    const QvUser user = run(api->account.uploadProfileMedia(file, true));
    EXPECT_EQ(user.avatarPath(), QStringLiteral("uploads/a/1.png"));
    EXPECT_EQ(server.lastRequest().path(), QByteArray("/api/upload.php"));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=avatar | image@icon.png"));

    server.enqueue(FakeReply::json(R"({"user":{"id":77}})"));
    run(api->account.uploadProfileMedia(file, false));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=banner | image@icon.png"));

    // A reply that must fail, with the message and status the exception has to carry.
    struct Case {
        FakeReply reply;
        const char* message;
        // Empty when the server answered with success but without a usable profile: there is no
        // HTTP error to report then.
        std::optional<int> status;
    };
    // The server's own text is shown only if `error` is a string. With the number 5, or with HTML
    // instead of JSON, the fallback text is used, but the status 500 or 413 is still kept.
    const std::vector<Case> cases = {
        {FakeReply::json(R"({"user":"x"})"), "Le serveur n’a pas retourné le profil.", std::nullopt},
        {FakeReply::json(R"({"error":"Session expirée."})", 419), "Session expirée.", 419},
        {FakeReply::json(R"({"error":5})", 500), "L’envoi de l’image a échoué.", 500},
        {FakeReply::text("<html>", 413), "L’envoi de l’image a échoué.", 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        server.clearRequests();
        server.enqueue(c.reply);
        const QvApiException error = failure(api->account.uploadProfileMedia(file, true));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error.statusCode(), c.status);
        // Never a re-sign-in after 419: one request only.
        EXPECT_EQ(server.requests().size(), 1);
    }

    // With no answer at all the message differs from the fallback above, so a lost connection can
    // be told from a refusal.
    dropEveryRequest();
    EXPECT_EQ(failure(api->account.uploadProfileMedia(file, true)).message(),
              QStringLiteral("Impossible d’envoyer l’image de profil."));
}

// Builds an audience with at most one server. Passing 0 stands for no server and leaves the list
// empty.
QvContentAudience audienceOf(const char* visibility, qint64 server)
{
    QvContentAudience audience;
    audience.visibility = QString::fromUtf8(visibility);
    if (server != 0)
        audience.serverIds.push_back(server);
    return audience;
}

TEST_F(UploadTest, GalleryImageIsPublishedInOneRequest)
{
    // The status 201 must count as success just like 200.
    server.enqueue(FakeReply::json("{}", 201));
    // The caption is trimmed to "Vue", and the server list is sent as JSON text in a single part,
    // "[3]".
    run(bound->community.uploadGalleryImage(file, QStringLiteral(" Vue "), audienceOf("servers", 3)));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=gallery | caption=Vue | visibility=servers | audience_server_ids=[3] | "
                             "image@icon.png"));

    server.enqueue(FakeReply::json("{}"));
    // The audience "friends" has no use for servers, so the 3 given here is dropped and "[]" is
    // sent. The null caption still has its part, with an empty value.
    run(api->community.uploadGalleryImage(file, QString(), audienceOf("friends", 3)));
    EXPECT_EQ(formParts(server.lastRequest()).join(QStringLiteral(" | ")),
              QStringLiteral("csrf= | kind=gallery | caption= | visibility=friends | audience_server_ids=[] | "
                             "image@icon.png"));

    // An empty body offers no error text, so the fallback message appears together with the status
    // 413.
    server.enqueue(FakeReply::text("", 413));
    QvApiException error = failure(api->community.uploadGalleryImage(file, QString(), audienceOf("friends", 0)));
    EXPECT_EQ(error.message(), QStringLiteral("La publication a échoué."));
    EXPECT_EQ(error.statusCode(), 413);

    server.clearRequests();
    // This audience requires a server and none is given. The client refuses it before sending,
    // which the empty request list below confirms.
    error = failure(api->community.uploadGalleryImage(file, QString(), audienceOf("friends_and_servers", 0)));
    EXPECT_EQ(error.message(), QStringLiteral("Sélectionnez au moins un serveur."));
    EXPECT_EQ(error.statusCode(), 422);
    EXPECT_TRUE(server.requests().isEmpty());

    dropEveryRequest();
    EXPECT_EQ(failure(api->community.uploadGalleryImage(file, QString(), audienceOf("friends", 0))).message(),
              QStringLiteral("Impossible de publier l’image."));
}

TEST_F(UploadTest, CommunityMediaStopsWhenTheSessionChanges)
{
    FakeReply held = FakeReply::json(kMedia);
    // Holding the reply back keeps the upload under way while the session changes.
    held.hold = true;
    server.enqueue(held);
    // A QCoro task starts running when it is called, so the request goes out although the task is
    // not awaited yet.
    auto task = api->community.uploadCommunityMedia(file, true, 12);
    // The request must have arrived before the session is invalidated, otherwise the test would
    // cover a change before sending instead of one during it.
    waitUntil([&] { return server.requests().size() == 1; });
    transport->invalidateSession();
    // The reply now released is a perfectly good one, so the failure can only come from the
    // changed session.
    server.releaseHeld();
    EXPECT_EQ(failure(std::move(task)).message(),
              QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine."));
}

// ---- voice-note playback ----

// A temporary folder of this test's own: suites of other processes run at the same time and make and remove
// playback folders in the shared one.
class PrivateTempFolder
{
public:
    // Members are set up in the order they are declared, so the folder is created under the old
    // TMPDIR and the old value saved before the body redirects the variable.
    PrivateTempFolder() : _previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", _folder.path().toLocal8Bit()); }
    ~PrivateTempFolder()
    {
        // qgetenv gives an empty value for an unset variable, so empty is restored as unset. The
        // body runs before the folder is deleted, so TMPDIR stops pointing there first.
        if (_previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _previous);
    }

private:
    QTemporaryDir _folder;
    QByteArray _previous;
};

QStringList playbackFolders()
{
    // QDir::temp() follows TMPDIR, so under PrivateTempFolder this sees only the folders made by
    // the current test.
    return QDir::temp().entryList({QStringLiteral("quorvane-voice-playback-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(UploadTest, VoiceNotePlaybackFileIsPrivateAndNamedByItsType)
{
    // Needs a name and must live to the end of the test, because its destructor puts TMPDIR back.
    const PrivateTempFolder temp;
    struct Case {
        const char* path;
        const char* name;
    };
    // A known extension is kept in lower case, so .OGG gives voice.ogg. The rest falls back to
    // voice.m4a: .flac, a script address with a query, and a path without an extension.
    const std::vector<Case> cases = {
        {"uploads/chat/0123456789abcdef.OGG", "voice.ogg"},
        {"uploads/chat/note.opus", "voice.opus"},
        {"uploads/chat/note.flac", "voice.m4a"},
        {"api/message-media.php?id=4", "voice.m4a"},
        {"uploads/chat/note", "voice.m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.enqueue(FakeReply::text("VOICE"));
        const QString path = run(api->media.voiceNotePlaybackFile(QString::fromUtf8(c.path)));
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), QString::fromUtf8(c.name));
        EXPECT_TRUE(info.dir().dirName().startsWith(QStringLiteral("quorvane-voice-playback-")));
        // The playback folder must lie directly in the temporary folder, not deeper down.
        EXPECT_EQ(info.dir().absolutePath(), QDir::temp().filePath(info.dir().dirName()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("VOICE"));
        // Masks out the group's and others' read and write bits and compares with none, so the
        // owner's own permissions do not matter here.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        // The folder is checked as well: others may neither list nor enter it, and the group may
        // not list it.
        EXPECT_EQ(QFileInfo(info.dir().absolutePath()).permissions()
                      & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        // The file is still there after the call returns, so the test clears its folder before the
        // next case.
        QDir(info.dir()).removeRecursively();
    }
}

TEST_F(UploadTest, AFailedVoiceNoteDownloadLeavesNoFolder)
{
    const PrivateTempFolder temp;
    // Taken before the call, so the comparison at the end shows only what the failed download left
    // behind.
    const QStringList before = playbackFolders();
    server.enqueue(FakeReply::text("", 404));
    // Any exception will do; what counts here is the folder, not the message for the 404.
    EXPECT_ANY_THROW(run(api->media.voiceNotePlaybackFile(QStringLiteral("uploads/chat/note.ogg"))));
    EXPECT_EQ(playbackFolders(), before);
}

} // namespace
} // namespace qv::test
