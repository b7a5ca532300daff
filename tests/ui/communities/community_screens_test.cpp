// The community screens over a made-up application: which tags show a badge, the server tag editor and the
// member's tag choice (what they send, the account guard, the icon checks), and the opening of a tag.
#include "ui/communities/community_access.h"
#include "ui/communities/feature_editor_model.h"
#include "ui/communities/server_profile_tag.h"
#include "ui/communities/server_tag_badge.h"

#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::communities {
namespace {

// The application the screens see: who is signed in, what was sent, what the server answers.
struct TagWorld
{
    std::optional<qint64> member = 7;
    qint64 generation = 1;
    std::vector<std::pair<QString, Json>> sent;
    std::map<QString, Json> replies;
    std::map<QString, QString> refusals;
    // Runs while an action is on its way (an account change, say).
    std::function<void()> during;
    std::vector<std::optional<QString>> picked;
    std::vector<QString> uploaded;
    int refreshes = 0;
    std::vector<qint64> selected;
    std::vector<std::function<void()>> listeners;

    CommunityAccess access()
    {
        CommunityAccess a;
        a.memberId = [this] { return member; };
        a.sessionGeneration = [this] { return generation; };
        a.action = [this](QString name, Json fields) -> QCoro::Task<Json> {
            sent.emplace_back(name, fields);
            if (during)
                during();
            if (refusals.count(name))
                throw QvApiException(refusals[name], 422);
            co_return replies.count(name) ? replies[name] : Json::object();
        };
        a.uploadMedia = [this](QString path, bool, qint64) -> QCoro::Task<QString> {
            uploaded.push_back(path);
            co_return QStringLiteral("uploads/server-tags/") + QString(48, QLatin1Char('a')) + QStringLiteral(".png");
        };
        a.refreshAll = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        a.selectServer = [this](qint64 id) -> QCoro::Task<void> {
            selected.push_back(id);
            co_return;
        };
        a.pickFiles = [this](QStringList) -> QCoro::Task<std::vector<std::optional<QString>>> { co_return picked; };
        a.mediaAddress = [](QString path) { return QStringLiteral("http://127.0.0.1/") + path; };
        a.mediaImage = [](QString path) { return QStringLiteral("image://media/") + path; };
        a.watch = [this](QObject*, std::function<void()> onChange) { listeners.push_back(std::move(onChange)); };
        return a;
    }
    void changeAccount(std::optional<qint64> to)
    {
        member = to;
        for (const auto& listener : listeners)
            listener();
    }
    std::vector<QString> actions() const
    {
        std::vector<QString> names;
        for (const auto& entry : sent)
            names.push_back(entry.first);
        return names;
    }
};

void settleTags()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QVariantMap workshopEntry()
{
    return {{QStringLiteral("id"), QStringLiteral("12")},
            {QStringLiteral("name"), QStringLiteral("Atelier")},
            {QStringLiteral("server_tag"), QVariantMap{{QStringLiteral("label"), QStringLiteral("ATQ")},
                                                       {QStringLiteral("icon_path"), QStringLiteral("uploads/server-tags/x.png")},
                                                       {QStringLiteral("allow_join"), 1}}}};
}

TEST(ServerProfileTag, ShowsOnlyAValidLabelOfANamedServer)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA8").repeated(8);
    const struct
    {
        Json tag;
        bool shown;
    } cases[] = {
        {Json{{"server_id", 1}, {"label", "ab"}}, true},
        {Json{{"server_id", 1}, {"label", "ABCDEFGH"}}, true},
        {Json{{"server_id", 1}, {"label", toStd(emoji)}}, true}, // 8 code points, 16 UTF-16 units
        {Json{{"server_id", "12"}, {"label", "ab"}}, true},
        {Json{{"server_id", 1}, {"label", "a"}}, false},
        {Json{{"server_id", 1}, {"label", "ABCDEFGHI"}}, false},
        {Json{{"server_id", 1}, {"label", "a b"}}, false},
        {Json{{"server_id", 1}, {"label", "a<b"}}, false},
        {Json{{"server_id", 1}, {"label", "a\tb"}}, false},
        {Json{{"server_id", 1}, {"label", 12}}, false},
        {Json{{"server_id", 0}, {"label", "ab"}}, false},
        {Json{{"server_id", -3}, {"label", "ab"}}, false},
        {Json{{"server_id", "x"}, {"label", "ab"}}, false},
        {Json{{"server_id", 1.5}, {"label", "ab"}}, false},
        {Json{{"label", "ab"}}, false},
        {Json::array(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerProfileTag::parse(c.tag).has_value(), c.shown) << c.tag.dump();

    EXPECT_EQ(ServerProfileTag::parse(Json{{"server_id", 1}, {"label", "ab"}, {"server_name", 5}})->serverName, QStringLiteral("Serveur"));
    const std::string hex(48, 'a');
    const auto icon = [](const std::string& path) {
        return ServerProfileTag::parse(Json{{"server_id", 1}, {"label", "ab"}, {"icon_path", path}})->iconPath;
    };
    EXPECT_EQ(icon("uploads/server-tags/" + hex + ".jpg"), QString::fromStdString("uploads/server-tags/" + hex + ".jpg"));
    EXPECT_FALSE(icon("uploads/server-tags/" + hex + ".jpeg"));
    EXPECT_FALSE(icon("uploads/server-tags/" + std::string(48, 'A') + ".jpg"));
    EXPECT_FALSE(icon("uploads/chat/" + hex + ".jpg"));
    EXPECT_FALSE(icon("uploads/server-tags/" + hex + ".jpg\n"));
}

TEST(ServerTagEditor, LoadsTheEntrysTagAndSavesWhatTheFormHolds)
{
    TagWorld world;
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), workshopEntry());
    int saved = 0;
    QObject::connect(&editor, &FeatureEditorModel::saved, [&] { ++saved; });
    editor.open();
    settleTags();
    EXPECT_EQ(editor.mode(), QStringLiteral("serverTag"));
    EXPECT_EQ(editor.title(), QStringLiteral("Tag du serveur"));
    EXPECT_FALSE(editor.busy());
    EXPECT_TRUE(world.sent.empty()); // nothing to ask: the tag comes with the entry
    EXPECT_EQ(editor.label(), QStringLiteral("ATQ"));
    EXPECT_TRUE(editor.allowJoin());
    EXPECT_EQ(editor.iconButtonText(), QStringLiteral("Remplacer l’icône"));

    editor.setLabel(QStringLiteral(" ATQ2 "));
    editor.removeIcon();
    editor.setAllowJoin(false);
    EXPECT_EQ(editor.iconButtonText(), QStringLiteral("Choisir une icône · 1 Mo maximum"));
    // A second press while the first save runs sends nothing.
    world.during = [&] {
        world.during = nullptr;
        editor.save();
    };
    editor.save();
    settleTags();
    ASSERT_EQ(world.actions(), std::vector<QString>{QStringLiteral("update_server_settings")});
    EXPECT_EQ(world.sent[0].second, (Json{{"server_id", 12},
                                          {"server_tag", Json{{"label", "ATQ2"}, {"icon_path", ""}, {"allow_join", false}}},
                                          {"expected_user_id", 7}}));
    EXPECT_EQ(world.refreshes, 1);
    EXPECT_EQ(saved, 1);
}

TEST(ServerTagEditor, TheAccountGuardRefusesBeforeAndDropsAfter)
{
    TagWorld world;
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), workshopEntry());
    int saved = 0, removed = 0;
    QObject::connect(&editor, &FeatureEditorModel::saved, [&] { ++saved; });
    QObject::connect(&editor, &FeatureEditorModel::removeRequested, [&] { ++removed; });
    editor.open();
    settleTags();

    // The account changes while the request is on its way: the reply is dropped, nothing is refreshed.
    world.during = [&] { world.generation = 2; };
    editor.save();
    settleTags();
    EXPECT_EQ(editor.errorText(), FeatureEditorModel::accountChangedAfter);
    EXPECT_EQ(world.refreshes, 0);
    EXPECT_EQ(saved, 0);

    // Already changed: nothing is sent; the next change heard of removes the dialog.
    world.during = nullptr;
    world.sent.clear();
    editor.save();
    settleTags();
    EXPECT_TRUE(world.sent.empty());
    EXPECT_EQ(editor.errorText(), FeatureEditorModel::accountChangedBefore);
    world.changeAccount(8);
    settleTags();
    EXPECT_EQ(removed, 1);

    // The server's refusal is the error line; the form stays.
    TagWorld refusing;
    refusing.refusals[QStringLiteral("update_server_settings")] = QStringLiteral("Le tag doit compter 2 à 8 lettres ou chiffres, sans espace.");
    FeatureEditorModel second(refusing.access(), QStringLiteral("tag"), workshopEntry());
    second.open();
    second.setLabel(QStringLiteral("a"));
    settleTags();
    second.setLabel(QStringLiteral("a"));
    second.save();
    settleTags();
    EXPECT_EQ(second.errorText(), QStringLiteral("Le tag doit compter 2 à 8 lettres ou chiffres, sans espace."));
    EXPECT_EQ(second.label(), QStringLiteral("a"));
    EXPECT_FALSE(second.busy());
}

TEST(ServerTagEditor, AnIconIsOnePictureOfAtMostOneMebibyte)
{
    QTemporaryDir folder;
    const auto fileOf = [&](const char* name, qint64 size) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    };
    const QString exact = fileOf("exact.png", 1048576);
    const QString over = fileOf("over.png", 1048577);
    const struct
    {
        std::vector<std::optional<QString>> picked;
        QString error;
        bool uploaded;
    } cases[] = {
        {{exact}, QString(), true},
        {{over}, QStringLiteral("Maximum 1 Mo."), false},
        {{exact, exact}, QStringLiteral("Choisissez un seul fichier."), false},
        {{}, QString(), false},                   // cancelled
        {{std::nullopt}, QString(), false},       // no local path
    };
    for (const auto& c : cases) {
        TagWorld world;
        world.picked = c.picked;
        QVariantMap entry = workshopEntry();
        entry.remove(QStringLiteral("server_tag"));
        FeatureEditorModel editor(world.access(), QStringLiteral("tag"), entry);
        editor.open();
        settleTags();
        editor.pick();
        settleTags();
        EXPECT_EQ(editor.errorText(), c.error);
        EXPECT_EQ(world.uploaded.size(), c.uploaded ? 1u : 0u);
        EXPECT_EQ(editor.mediaPath().isEmpty(), !c.uploaded);
        EXPECT_FALSE(editor.busy());
    }
}

TEST(MemberTagChoice, ListsTheServersTagsAndSendsTheChoice)
{
    TagWorld world;
    world.replies[QStringLiteral("profile_server_tags")] = Json::parse(R"({"tags": [{"server_id": "4", "label": "JEUX",
        "server_name": "Soirées"}, 3, {"server_id": "x", "label": "ZZ", "server_name": "Sans id"}], "selected": {"server_id": 4}})");
    FeatureEditorModel editor(world.access(), QStringLiteral("tag"), {});
    editor.open();
    settleTags();
    EXPECT_EQ(editor.title(), QStringLiteral("Votre tag de serveur"));
    const QVariantList choices = editor.choices();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].toMap()[QStringLiteral("text")], QStringLiteral("Aucun tag"));
    EXPECT_EQ(choices[1].toMap()[QStringLiteral("text")], QStringLiteral("JEUX · Soirées"));
    EXPECT_EQ(choices[2].toMap()[QStringLiteral("value")].toLongLong(), 0);
    EXPECT_EQ(editor.choiceIndex(), 1);

    editor.setSelectedServerId(0);
    editor.save();
    settleTags();
    ASSERT_EQ(world.sent.size(), 2u);
    EXPECT_EQ(world.sent[1].first, QStringLiteral("select_server_tag"));
    EXPECT_EQ(world.sent[1].second, (Json{{"server_id", 0}, {"expected_user_id", 7}}));
    EXPECT_EQ(world.refreshes, 1);

    // A failed first load shows its error and leaves "Aucun tag".
    TagWorld failing;
    failing.refusals[QStringLiteral("profile_server_tags")] = QStringLiteral("Service indisponible.");
    FeatureEditorModel broken(failing.access(), QStringLiteral("tag"), {});
    broken.open();
    settleTags();
    EXPECT_EQ(broken.errorText(), QStringLiteral("Service indisponible."));
    EXPECT_EQ(broken.choices().size(), 1);
    EXPECT_FALSE(broken.busy());
}

// A message card hands its tag over through the view: a script object whose numbers are doubles.
TEST(ServerTagBadge, ATagHandedOverByTheViewShowsAsTheReplySentIt)
{
    QJSEngine script;
    const auto fromView = [&](const QVariantMap& tag) { return QVariant::fromValue(script.toScriptValue(tag)); };
    const struct
    {
        QVariant id;
        bool shown;
    } cases[] = {{qint64(1), true}, {QStringLiteral("12"), true}, {12.5, false}, {QStringLiteral("x"), false}};
    for (const auto& c : cases) {
        TagWorld world;
        ServerTagBadgeModel badge(world.access());
        badge.setTag(fromView({{QStringLiteral("server_id"), c.id}, {QStringLiteral("label"), QStringLiteral("ATQ")},
                               {QStringLiteral("server_name"), QStringLiteral("Atelier")},
                               {QStringLiteral("icon_path"), QVariant::fromValue(nullptr)}}));
        EXPECT_EQ(badge.valid(), c.shown) << c.id.toString().toStdString();
        if (c.shown) {
            EXPECT_EQ(badge.label(), QStringLiteral("ATQ"));
        }
    }
}

TEST(ServerTagBadge, OpensJoinsOrOnlyShowsTheServerBehindTheTag)
{
    const struct
    {
        const char* reply;
        bool go;
        std::vector<QString> actions;
        std::vector<qint64> selected;
    } cases[] = {
        // A member: no join, the server opens.
        {R"({"server": {"id": 12}, "member": true, "can_join": false})", true,
         {QStringLiteral("server_tag_preview")}, {12}},
        // Not a member, may join: joined, then opened.
        {R"({"server": {"id": 12}, "member": false, "can_join": true})", true,
         {QStringLiteral("server_tag_preview"), QStringLiteral("join_server_tag")}, {12}},
        // "Fermer": nothing more.
        {R"({"server": {"id": 12}, "member": false, "can_join": true})", false, {QStringLiteral("server_tag_preview")}, {}},
    };
    for (const auto& c : cases) {
        TagWorld world;
        world.replies[QStringLiteral("server_tag_preview")] = Json::parse(c.reply);
        ServerTagBadgeModel badge(world.access());
        badge.setMemberId(3);
        badge.setTag(QVariantMap{{QStringLiteral("server_id"), 12}, {QStringLiteral("label"), QStringLiteral("ATQ")}});
        int opening = -1;
        QObject::connect(&badge, &ServerTagBadgeModel::previewReady, [&](int id, const QVariantMap&, bool, bool) { opening = id; });
        badge.open();
        settleTags();
        ASSERT_GE(opening, 0);
        badge.answerPreview(opening, c.go);
        settleTags();
        EXPECT_EQ(world.actions(), c.actions) << c.reply;
        EXPECT_EQ(world.selected, c.selected) << c.reply;
        EXPECT_EQ(world.sent[0].second, (Json{{"target_user_id", 3}, {"expected_user_id", 7}}));
    }

    // The account changed while the preview was on its way: nothing shows, nothing is said.
    TagWorld world;
    world.during = [&] { world.member = 8; };
    world.refusals[QStringLiteral("server_tag_preview")] = QStringLiteral("Refusé.");
    ServerTagBadgeModel badge(world.access());
    int previews = 0, failures = 0;
    QObject::connect(&badge, &ServerTagBadgeModel::previewReady, [&] { ++previews; });
    QObject::connect(&badge, &ServerTagBadgeModel::failed, [&] { ++failures; });
    badge.open();
    settleTags();
    EXPECT_EQ(previews + failures, 0);
    // Still the same member: the refusal is told.
    world.during = nullptr;
    world.member = 8;
    badge.open();
    settleTags();
    EXPECT_EQ(failures, 1);
}

TEST(ServerTagPreviewCard, CountsAndInvitationFollowThePreview)
{
    const auto image = [](QString path) { return QStringLiteral("image://media/") + path; };
    QVariantMap card = serverTagPreviewCard(Json::parse(R"({"name": null, "member_count": 5})"), true, image);
    EXPECT_EQ(card[QStringLiteral("name")], QStringLiteral("Serveur"));
    EXPECT_TRUE(card[QStringLiteral("showCounts")].toBool());
    EXPECT_EQ(card[QStringLiteral("membersText")], QStringLiteral("5 membres"));
    EXPECT_EQ(card[QStringLiteral("onlineText")], QStringLiteral("0 en ligne"));
    EXPECT_TRUE(card[QStringLiteral("needsInvitation")].toBool());
    card = serverTagPreviewCard(Json::parse(R"({"name": "Atelier", "banner_path": "uploads/b.png", "icon_path": ""})"), false, image);
    EXPECT_FALSE(card[QStringLiteral("showCounts")].toBool());
    EXPECT_EQ(card[QStringLiteral("bannerSource")], QStringLiteral("image://media/uploads/b.png"));
    EXPECT_EQ(card[QStringLiteral("iconSource")], QString());
}

// The preview card's counts, the name shown for a server without one and an unknown failure follow the
// interface language.
TEST(ServerTagPreviewCard, TextsFollowTheInterfaceLanguage)
{
    QTemporaryDir folder;
    qv::FakeClock clock;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    struct Case
    {
        const char* code;
        const char* name;
        const char* members;
        const char* oneMember;
        const char* online;
        const char* failure;
    };
    const Case cases[] = {
        {"en", "Server", "5 members", "1 member", "3 online", "Unknown error."},
        {"de", "Server", "5 Mitglieder", "1 Mitglied", "3 online", "Unbekannter Fehler."},
        {"fr", "Serveur", "5 membres", "1 membre", "3 en ligne", "Erreur inconnue."},
    };
    const Json tag = Json::parse(R"({"server_id": 4, "label": "ABC"})");
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        const QVariantMap card =
            serverTagPreviewCard(Json::parse(R"({"name": null, "member_count": 5, "online_count": 3})"), false, {});
        EXPECT_EQ(card[QStringLiteral("name")].toString(), QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(card[QStringLiteral("membersText")].toString(), QString::fromUtf8(c.members)) << c.code;
        EXPECT_EQ(card[QStringLiteral("onlineText")].toString(), QString::fromUtf8(c.online)) << c.code;
        EXPECT_EQ(serverTagPreviewCard(Json::parse(R"({"member_count": 1})"), false, {})[QStringLiteral("membersText")].toString(),
                  QString::fromUtf8(c.oneMember))
            << c.code;
        EXPECT_EQ(ServerProfileTag::parse(tag)->serverName, QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(communityFailureText(std::make_exception_ptr(42)), QString::fromUtf8(c.failure)) << c.code;
    }
}

} // namespace
} // namespace qv::communities
