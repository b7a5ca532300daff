// Server tags between members, each with a controller of their own against the stand-in on loopback: the
// founder gives the workshop a tag through the tag editor and shows it through her own choice; a member of
// the workshop sees it on her messages and opens the server from it; a member outside the workshop sees it on
// her message to him, is refused while the tag does not let anyone join, and joins through it once it does.
#include "servers_standin_fixture.h"
#include "ui/communities/community_access.h"
#include "ui/communities/feature_editor_model.h"
#include "ui/communities/server_tag_badge.h"
#include "ui/servers/server_entry.h"

#include "models/qv_readers.h"

#include <QTest>
#include <gtest/gtest.h>

using qv::Json;
using qv::communities::CommunityAccess;
using qv::communities::FeatureEditorModel;
using qv::communities::ServerTagBadgeModel;

namespace {

Json serverNamed(const AppController& controller, QStringView name)
{
    for (const Json& entry : controller.servers())
        if (qv::servers::serverNameOf(entry) == name)
            return entry;
    return Json();
}

// The tag carried by the newest message of `author` in the open room, none when it carries none.
std::optional<Json> tagOnLastMessageOf(const AppController& controller, qint64 author)
{
    for (auto it = controller.messages().rbegin(); it != controller.messages().rend(); ++it)
        if (it->authorId() == author)
            return it->serverTag();
    return std::nullopt;
}

// Saves the editor and waits for the save to end; the error line, empty when it went through.
QString saveAndWait(FeatureEditorModel& editor)
{
    bool saved = false;
    const auto connection = QObject::connect(&editor, &FeatureEditorModel::saved, [&] { saved = true; });
    editor.save();
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved || (!editor.busy() && !editor.errorText().isEmpty()); }, 10000));
    QObject::disconnect(connection);
    return editor.errorText();
}

struct Preview
{
    int opening = -1;
    bool member = false;
    bool canJoin = false;
};

// Taps the badge and waits for the preview (or a failure, kept in `failure`).
Preview openBadge(ServerTagBadgeModel& badge, QString* failure)
{
    Preview preview;
    const auto shown = QObject::connect(&badge, &ServerTagBadgeModel::previewReady,
                                        [&](int opening, const QVariantMap&, bool member, bool canJoin) {
                                            preview = {opening, member, canJoin};
                                        });
    const auto failed = QObject::connect(&badge, &ServerTagBadgeModel::failed, [&](const QString& text) { *failure = text; });
    badge.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.opening >= 0 || !failure->isEmpty(); }, 10000));
    QObject::disconnect(shown);
    QObject::disconnect(failed);
    return preview;
}

} // namespace

TEST(ServerTagsAgainstStandin, TheFounderTagsTheServerMembersSeeItAndOthersJoinThroughIt)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    QTemporaryDir carolCookies;
    qint64 carolId = 0;
    {
        auto carol = ServerClient::createWith(standin.base, carolCookies.path());
        carolId = awaitTask(carol->session.registerAccount(QStringLiteral("carol"), QStringLiteral("carol@test.example"),
                                                           QStringLiteral("correct horse 3"), QString()))
                      .id();
    }
    qv::test::StandinControllerServices services;
    AppController lea(ServerClient::createWith(standin.base, standin.leaCookies.path()), services.environment());
    AppController bob(ServerClient::createWith(standin.base, standin.bobCookies.path()), services.environment());
    AppController carol(ServerClient::createWith(standin.base, carolCookies.path()), services.environment());
    for (AppController* controller : {&lea, &bob, &carol}) {
        awaitTask(controller->bootstrap());
        ASSERT_EQ(controller->phase(), AppPhase::signedIn);
    }
    const Json workshop = serverNamed(lea, u"Atelier Quorvane");
    ASSERT_TRUE(workshop.is_object());
    const qint64 workshopId = qv::servers::serverIdOf(workshop);
    EXPECT_TRUE(serverNamed(carol, u"Atelier Quorvane").is_null());

    // The founder's tag editor: a label refused by the server's rules stays in the form with its reason;
    // a valid one is saved, first closed to those outside the server.
    FeatureEditorModel serverTag(CommunityAccess::over(&lea), QStringLiteral("tag"), qv::jsonToVariant(workshop).toMap());
    serverTag.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serverTag.busy(); }, 10000));
    ASSERT_EQ(serverTag.mode(), QStringLiteral("serverTag"));
    serverTag.setLabel(QStringLiteral("a b"));
    EXPECT_FALSE(saveAndWait(serverTag).isEmpty());
    serverTag.setLabel(QStringLiteral("ATQ"));
    serverTag.setAllowJoin(false);
    EXPECT_EQ(saveAndWait(serverTag), QString());
    EXPECT_EQ(serverNamed(lea, u"Atelier Quorvane")["server_tag"]["label"], "ATQ");

    // Her own choice: she shows the workshop's tag.
    FeatureEditorModel choice(CommunityAccess::over(&lea), QStringLiteral("tag"), {});
    choice.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !choice.busy(); }, 10000));
    ASSERT_EQ(choice.mode(), QStringLiteral("tagChoice"));
    choice.setSelectedServerId(workshopId);
    EXPECT_EQ(saveAndWait(choice), QString());

    // bob, a member of the workshop, reads her welcome in "général": the tag comes with it, and opening
    // it selects the server without joining anything.
    const Json bobsWorkshop = serverNamed(bob, u"Atelier Quorvane");
    for (const Json& channel : bobsWorkshop["text_channels"])
        if (channel["name"] == "général") {
            Json room = channel;
            room["server_id"] = workshopId;
            awaitTask(bob.selectRoom(QvRoom::fromJson(room, QStringLiteral("public"))));
        }
    ASSERT_TRUE(bob.currentRoom());
    ASSERT_EQ(bob.currentRoom()->name(), QStringLiteral("général"));
    const std::optional<Json> seenByBob = tagOnLastMessageOf(bob, standin.leaId);
    ASSERT_TRUE(seenByBob && seenByBob->is_object());
    ServerTagBadgeModel bobsBadge(CommunityAccess::over(&bob));
    bobsBadge.setMemberId(standin.leaId);
    bobsBadge.setTag(qv::jsonToVariant(*seenByBob));
    ASSERT_TRUE(bobsBadge.valid());
    EXPECT_EQ(bobsBadge.label(), QStringLiteral("ATQ"));
    QString failure;
    Preview preview = openBadge(bobsBadge, &failure);
    EXPECT_EQ(failure, QString());
    EXPECT_TRUE(preview.member);
    bobsBadge.answerPreview(preview.opening, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.selectedServerId() == workshopId; }, 10000));

    // carol is outside the workshop; lea writes to her, and the tag comes with that message too.
    const Json privateRoom = awaitTask(lea.server().transport().action(QStringLiteral("create_private"), Json{{"recipient_id", carolId}}));
    const qint64 roomId = qvInt(privateRoom["room"]["id"]);
    ASSERT_GT(roomId, 0);
    standin.server->service().addMessage(roomId, standin.leaId, QStringLiteral("Passe à l’atelier !"));
    awaitTask(carol.refreshAll());
    std::optional<QvRoom> withLea;
    for (const QvRoom& room : carol.privateRooms())
        if (room.id() == roomId)
            withLea = room;
    ASSERT_TRUE(withLea);
    awaitTask(carol.selectRoom(*withLea));
    const std::optional<Json> seenByCarol = tagOnLastMessageOf(carol, standin.leaId);
    ASSERT_TRUE(seenByCarol && seenByCarol->is_object());
    ServerTagBadgeModel carolsBadge(CommunityAccess::over(&carol));
    carolsBadge.setMemberId(standin.leaId);
    carolsBadge.setTag(qv::jsonToVariant(*seenByCarol));
    ASSERT_TRUE(carolsBadge.valid());

    // Closed to outsiders: the preview says so, and she stays out.
    preview = openBadge(carolsBadge, &failure);
    EXPECT_EQ(failure, QString());
    EXPECT_FALSE(preview.member);
    EXPECT_FALSE(preview.canJoin);
    carolsBadge.answerPreview(preview.opening, false);
    EXPECT_TRUE(serverNamed(carol, u"Atelier Quorvane").is_null());

    // The founder opens the tag; carol joins through it and finds the workshop selected.
    serverTag.setAllowJoin(true);
    EXPECT_EQ(saveAndWait(serverTag), QString());
    preview = openBadge(carolsBadge, &failure);
    EXPECT_EQ(failure, QString());
    EXPECT_FALSE(preview.member);
    ASSERT_TRUE(preview.canJoin);
    carolsBadge.answerPreview(preview.opening, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return carol.selectedServerId() == workshopId; }, 10000));
    EXPECT_TRUE(serverNamed(carol, u"Atelier Quorvane").is_object());
    EXPECT_EQ(failure, QString());
}
