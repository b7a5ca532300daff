// The settings page over the real controller and a scripted server: the grouping of the panels into their
// sections, streamer masking, the theme choice, the text size, the Discord link's polling on the fake clock,
// sign-out, and the small preference panels over real services on a temporary folder.
#include "controller_fixture.h"

#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/personal_theme_service.h"
#include "ui/foundation/qv_palette.h"
#include "ui/settings/theme_editor_model.h"
#include "ui/settings/app_icon_settings_model.h"
#include "ui/settings/interface_preference_models.h"
#include "ui/settings/settings_page_model.h"
#include "ui/settings/settings_panel_task.h"

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "services/desktop/app_icon_service.h"
#include "services/media/media_image_provider.h"
#include "support/scene_changes.h"
#include "support/view_sources.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/foundation/system_animation_setting.h"
#include "ui/profile/editing/personalization.h"
#include "ui/profile/editing/profile_settings.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include "support/drawn_item.h"

using namespace qv::settings;
using qv::test::ControllerFixture;
using qv::test::userJson;
namespace engine = quorvane::engine;

namespace {

// Builds a page element that is a panel, with an empty element key. The title goes through
// fromUtf8 because the section is found by the exact title, and titles here hold accents and the
// typographic ’, which fromLatin1 would turn into other characters.
SettingsElement panel(const char* id, const char* title)
{
    return {SettingsPanelEntry{QString::fromLatin1(id), QString::fromUtf8(title), {}, std::nullopt}, {}};
}

// Builds a page element that is no panel, such as a spacer or the sign-out button: the panel part
// stays nullopt and the key alone names it.
SettingsElement other(const char* key)
{
    return {std::nullopt, QString::fromLatin1(key)};
}

// Gives the ids in the section's own order, so that one comparison checks both which panels are
// there and how they are sorted.
QStringList idsOf(const SettingsSection& section)
{
    QStringList ids;
    for (const SettingsPanelEntry& entry : section.panels)
        ids.push_back(entry.id);
    return ids;
}

// Reads the ids through visibleSettingsSections, so sections without a panel do not appear. The
// pointers it walks belong to `layout`; the ids are copied out, which lets a caller pass a
// temporary layout.
QStringList sectionIds(const SettingsWorkspaceLayout& layout)
{
    QStringList ids;
    for (const SettingsSection* section : visibleSettingsSections(layout))
        ids.push_back(section->id);
    return ids;
}

// One role of every row of a list model, in order.
QVariantList roleColumn(const qv::KeyedListModel& model, const QByteArray& role)
{
    // The role is looked up by name for each value, so a test does not depend on the numbers the
    // model gives its roles.
    QVariantList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.push_back(model.data(model.index(row), model.role(role)));
    return values;
}

// What a list model told its views: each dataChanged as (row, sorted roles), and how many times rows were put in,
// taken out, moved or the whole list reset.
class RowSignals
{
public:
    using Changes = std::vector<std::pair<int, QList<int>>>;
    // The spies listen from construction on, so make this object after the setup and just before
    // the change under test; what the model told earlier is not recorded.
    explicit RowSignals(QAbstractItemModel* model)
        : _changed(model, &QAbstractItemModel::dataChanged), _inserted(model, &QAbstractItemModel::rowsInserted),
          _removed(model, &QAbstractItemModel::rowsRemoved), _moved(model, &QAbstractItemModel::rowsMoved),
          _reset(model, &QAbstractItemModel::modelReset), _layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    Changes changed() const
    {
        // Each entry takes the first row of the signal's range and its role list. Roles are sorted
        // so that the comparison does not depend on the order the model listed them in, while the
        // signals themselves stay in the order they came.
        Changes all;
        for (const QList<QVariant>& signal : _changed) {
            QList<int> roles = signal.at(2).value<QList<int>>();
            std::sort(roles.begin(), roles.end());
            all.emplace_back(signal.at(0).value<QModelIndex>().row(), roles);
        }
        return all;
    }
    qsizetype structural() const
    {
        // Sums the signals that would make a view rebuild or move delegates. Zero means that the
        // model told its views of value changes at most, which is what keeps the drawn rows alive.
        return _inserted.size() + _removed.size() + _moved.size() + _reset.size() + _layout.size();
    }

private:
    QSignalSpy _changed, _inserted, _removed, _moved, _reset, _layout;
};

} // namespace

// Feeds a hand-made list of elements to organizeSettings and reads back sections, footer and
// fallback. No controller or server is involved, hence TEST and not TEST_F.
TEST(SettingsWorkspaceTest, PanelsLandInTheirSectionsInThePagesOrderAndUnknownTitlesInTheCatchAll)
{
    // "Spotify" before "Discord" on the page although the catalogue names Discord first; an apostrophe
    // typed ' instead of ’ is another title; elements between panels are shown nowhere.
    const SettingsWorkspaceLayout layout = organizeSettings({
        panel("connections", "Connexions"),
        other("spacer"),
        panel("spotify", "Spotify"),
        panel("discord", "Discord"),
        panel("language-typed", "Langue de l'application"),
        panel("language", "Langue de l’application"),
        other("sign-out"),
        other("version"),
    });
    // Three sections for five panels: the three connection panels share one, the correctly typed
    // language title lands in "appearance", and the one with a straight apostrophe matches no
    // known title and goes to "other", which comes last.
    EXPECT_EQ(sectionIds(layout), (QStringList{"connections", "appearance", "other"}));
    const std::vector<const SettingsSection*> visible = visibleSettingsSections(layout);
    // Within a section the order of the page wins over the order of the catalogue.
    EXPECT_EQ(idsOf(*visible[0]), (QStringList{"connections", "spotify", "discord"}));
    EXPECT_EQ(idsOf(*visible[1]), QStringList{"language"});
    EXPECT_EQ(visible[2]->title, QStringLiteral("Autres paramètres"));
    EXPECT_EQ(idsOf(*visible[2]), QStringList{"language-typed"});
    // The two keys that follow the last panel form the footer. "spacer", which stands between two
    // panels, is in neither the sections nor the footer.
    EXPECT_EQ(layout.footer, (QStringList{"sign-out", "version"}));

    // Without an unknown title there is no catch-all; without panels there is nothing at all.
    EXPECT_EQ(sectionIds(organizeSettings({panel("streamer", "Mode streamer")})), QStringList{"privacy"});
    // An element that follows no panel is not taken as footer, so a page made of "sign-out" alone
    // gives an empty layout.
    const SettingsWorkspaceLayout empty = organizeSettings({other("sign-out")});
    EXPECT_TRUE(visibleSettingsSections(empty).empty());
    EXPECT_TRUE(empty.footer.isEmpty());
    // With no visible section there is nothing to fall back to and the result is null, so a caller
    // has to test it before use. The lookups below can dereference at once because their layout
    // has panels.
    EXPECT_EQ(currentSettingsSection(empty, QStringLiteral("privacy")), nullptr);

    // A selected section that has no panel falls back to the first visible one.
    EXPECT_EQ(currentSettingsSection(layout, QStringLiteral("privacy"))->id, QStringLiteral("connections"));
    EXPECT_EQ(currentSettingsSection(layout, QStringLiteral("appearance"))->id, QStringLiteral("appearance"));
}

// Signs a member in before each test and builds pages over real preference services. The
// controller, the scripted `api`, the fake `clock`, `folder` and the streamer, sound and
// notification services come from the base fixture; tests act on a page or a service and then read
// the other side.
class SettingsPageTest : public ControllerFixture
{
protected:
    // The base class is constructed before these members, so `folder` and `clock` already exist
    // here. The three services share them, and so share one temporary folder and one fake time.
    SettingsPageTest() : personalTheme(folder, clock), motion(folder, clock), scale(folder, clock) {}

    void SetUp() override { signIn(); }

    // Collects what a page needs as plain pointers, so a page must not outlive the fixture. The
    // controller pointer is read at the moment of the call; tests that sign in again therefore ask
    // for a new environment afterwards.
    SettingsPageEnvironment pageEnvironment()
    {
        SettingsPageEnvironment environment;
        environment.controller = controller.get();
        environment.clock = &clock;
        environment.streamerMode = &streamer;
        environment.motion = &motion;
        environment.interfaceScale = &scale;
        environment.personalTheme = &personalTheme;
        environment.sound = &sound;
        environment.notifications = &notifications;
        // Stands for the browser: the address is recorded first and the scripted outcome returned
        // after, so `opened` also grows when `browserWorks` is false.
        environment.openUrl = [this](const QUrl& address) {
            opened.push_back(address);
            return browserWorks;
        };
        // The one Discord host the page accepts beside the server's own, given a made-up name so
        // that the tests do not depend on the real one.
        environment.discordAuthorizationHost = QStringLiteral("discord.example");
        return environment;
    }

    // Signs in again as `user`.
    void signInAs(qv::Json user)
    {
        // The reply is set on both sides of remake(), so this member is in place for whatever asks
        // during it and for the sign-in that follows. Pages made before this call hold the former
        // controller pointer and must not be used after it.
        api->setDefault(QStringLiteral("me"), Reply::of(qv::Json{{"user", user}}));
        remake();
        api->setDefault(QStringLiteral("me"), Reply::of(qv::Json{{"user", user}}));
        signIn();
    }

    // Selects the section as a side effect and leaves the page there: panels() lists the current
    // section alone. Tests that read currentSectionId() afterwards see the last section asked for
    // here.
    QStringList panelsOf(SettingsPageModel& page, const QString& section)
    {
        page.select(section);
        QStringList ids;
        for (const QVariant& entry : page.panels())
            ids.push_back(entry.toMap().value(QStringLiteral("id")).toString());
        return ids;
    }

    PersonalThemeService personalTheme;
    AppMotionService motion;
    InterfaceScaleService scale;
    // Addresses handed to the browser callback, in order, whether or not the browser was said to
    // work.
    std::vector<QUrl> opened;
    // What the browser callback answers; it is read at each opening, so a test may flip it while a
    // page exists.
    bool browserWorks = true;
};

// Checks the whole arrangement for an ordinary member, then the remembered section, then the one
// panel an administrator gets in addition.
TEST_F(SettingsPageTest, ThePagesPanelsFillTheTenSectionsInTheirFixedOrder)
{
    SettingsPageModel page(pageEnvironment());
    QStringList sections;
    for (const QVariant& section : page.sections())
        sections.push_back(section.toMap().value(QStringLiteral("id")).toString());
    EXPECT_EQ(sections, (QStringList{"profile", "connections", "privacy", "appearance", "sounds", "calls", "activity",
                                     "community", "account", "about"}));
    // Nothing is remembered in this environment, so the page opens on its first section.
    EXPECT_EQ(page.currentSectionId(), QStringLiteral("profile"));
    EXPECT_EQ(panelsOf(page, "profile"), (QStringList{"profile", "profile-theme", "birthday", "server-tag"}));
    EXPECT_EQ(panelsOf(page, "connections"), (QStringList{"connections", "spotify", "discord"}));
    EXPECT_EQ(panelsOf(page, "appearance"),
              (QStringList{"theme", "language", "motion", "scale", "app-icon", "theme-editor", "messages"}));
    EXPECT_EQ(panelsOf(page, "activity"), (QStringList{"game-activity", "startup", "resource-saving"}));
    EXPECT_EQ(panelsOf(page, "about"), (QStringList{"chat-features", "legal", "about"}));
    // Not an administrator: no invitation codes.
    EXPECT_EQ(panelsOf(page, "account"), (QStringList{"passkeys", "scheduled", "account"}));
    EXPECT_EQ(page.footer(), (QStringList{"sign-out", "version"}));
    EXPECT_EQ(page.versionLine(), QStringLiteral("Quorvane • Version 1.0.99"));
    // The limit belongs to the wide layout: 900 is wide and 899 is not. The drawn page is checked
    // at the same two widths further down.
    EXPECT_TRUE(SettingsPageModel::isWide(900));
    EXPECT_FALSE(SettingsPageModel::isWide(899));

    // An empty choice of the picker changes nothing.
    page.select(QString());
    // "account" is where the last panelsOf() call left the page; the empty id did not move it.
    EXPECT_EQ(page.currentSectionId(), QStringLiteral("account"));

    // A page made again (the views reload on a change of language or theme) shows the same section, for the
    // same member only.
    SettingsPageEnvironment remembering = pageEnvironment();
    // The environment is copied into each page but the shared pointer is not: all pages made from
    // `remembering` read and write the same record, which outlives them.
    remembering.shownSection = std::make_shared<SettingsPageEnvironment::ShownSection>();
    {
        SettingsPageModel first(remembering);
        first.select(QStringLiteral("about"));
    }
    EXPECT_EQ(SettingsPageModel(remembering).currentSectionId(), QStringLiteral("about"));
    // The record carries the member it was written for. With an id other than the signed-in
    // member's, the remembered "about" is ignored and the page starts on the first section again.
    remembering.shownSection->userId = 8;
    EXPECT_EQ(SettingsPageModel(remembering).currentSectionId(), QStringLiteral("profile"));

    qv::Json admin = userJson();
    admin["role"] = "admin";
    // The role is part of the member given at sign-in, so a changed role needs a new session and a
    // new page.
    signInAs(admin);
    SettingsPageModel adminPage(pageEnvironment());
    EXPECT_EQ(panelsOf(adminPage, "account"), (QStringList{"passkeys", "scheduled", "invite-codes", "account"}));
}

// Follows the "masked" flag of the panels while the streamer settings change under one living
// page: the flags are computed from the current configuration, so no page has to be made again.
TEST_F(SettingsPageTest, StreamerModeMasksThePersonalPanelsAndTheInvitationCodes)
{
    qv::Json admin = userJson();
    admin["role"] = "admin";
    admin["email"] = "alice@example.org";
    signInAs(admin);
    SettingsPageModel page(pageEnvironment());
    // Selects a section and keeps the ids of those of its panels that are flagged as masked. The
    // panels stay in the list either way; masking is a property of the entry, not its removal.
    const auto masked = [&](const QString& section) {
        page.select(section);
        QStringList ids;
        for (const QVariant& entry : page.panels()) {
            if (entry.toMap().value(QStringLiteral("masked")).toBool())
                ids.push_back(entry.toMap().value(QStringLiteral("id")).toString());
        }
        return ids;
    };
    EXPECT_TRUE(masked("connections").isEmpty());
    EXPECT_FALSE(page.emailMasked());

    // An update names just the fields to change and the others keep their value; that is why the
    // later update of hidePersonal leaves the mode switched on.
    start(streamer.update({.enabled = true}));
    EXPECT_EQ(masked("connections"), (QStringList{"connections", "spotify", "discord"}));
    EXPECT_EQ(masked("profile"), QStringList{"birthday"});
    // "account" holds four panels for an administrator and two are masked. The account panel
    // itself stays readable and hides its e-mail address by way of emailMasked().
    EXPECT_EQ(masked("account"), (QStringList{"passkeys", "invite-codes"}));
    EXPECT_TRUE(page.emailMasked());

    start(streamer.update({.hidePersonal = false}));
    // Two settings are at work: without hidePersonal the passkeys and the e-mail address show
    // again, while the invitation codes still fall under their own setting.
    EXPECT_EQ(masked("account"), QStringList{"invite-codes"});
    EXPECT_FALSE(page.emailMasked());
    start(streamer.update({.enabled = false}));
    EXPECT_TRUE(masked("account").isEmpty());
}

// Goes through the three outcomes of a choice: the theme the member already has, a new one the
// server accepts, and one it refuses. Each gives exactly one notice.
TEST_F(SettingsPageTest, ChoosingTheCurrentThemeSendsNothingButStillSwitchesThePersonalThemeOff)
{
    // Puts a personal theme in force first, made from the ivory palette, so that switching it off
    // can be observed.
    start(personalTheme.setTheme(
        QvCustomTheme(QStringLiteral("ivory"), personalThemeColors(QvPalette::fromName(QStringLiteral("ivory"))))));
    start(personalTheme.setEnabled(true));
    ASSERT_TRUE(personalTheme.enabled());
    SettingsPageModel page(pageEnvironment());
    auto* theme = qobject_cast<AppThemeChoiceModel*>(page.theme());
    QSignalSpy notices(&page, &SettingsPageModel::notice);
    // Forgets the calls made by the sign-in and the page, so that the counts below belong to the
    // choices alone.
    api->clearCalls();

    theme->choose(QStringLiteral("midnight"));
    settle();
    // "midnight" is the member's theme already, so there is nothing to save. The personal theme
    // lies over it, though, and has to go for the choice to be seen.
    EXPECT_EQ(api->count(QStringLiteral("update_profile")), 0);
    EXPECT_FALSE(personalTheme.enabled());
    ASSERT_EQ(notices.size(), 1);
    // takeFirst() also removes the notice, so the next takeFirst() reads the notice of the next
    // choice.
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("Thème appliqué."));

    qv::Json saved = userJson();
    saved["theme"] = "ocean";
    api->setDefault(QStringLiteral("update_profile"), Reply::of(qv::Json{{"user", saved}}));
    theme->choose(QStringLiteral("ocean"));
    settle();
    ASSERT_EQ(api->count(QStringLiteral("update_profile")), 1);
    // The last call recorded is the one just counted; it must carry the chosen theme in its
    // fields.
    EXPECT_EQ(api->calls().back().fields.value("theme", ""), "ocean");
    // The controller takes the member from the server's reply, which is why the scripted reply has
    // to carry "ocean" too.
    EXPECT_EQ(controller->user()->theme(), QStringLiteral("ocean"));
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("Thème appliqué."));
    const QVariantList options = theme->options();
    // The selected mark follows the member record: the second of the fifteen options is "ocean",
    // now the saved theme.
    ASSERT_EQ(options.size(), 15);
    EXPECT_TRUE(options[1].toMap().value(QStringLiteral("selected")).toBool());

    // The server's refusal is shown as it came, and the member record stays.
    api->setDefault(QStringLiteral("update_profile"), Reply::fail(422, QStringLiteral("Thème refusé.")));
    theme->choose(QStringLiteral("forest"));
    settle();
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("Thème refusé."));
    // The member record changes on a successful reply and not on the click, so after a refusal
    // there is nothing to roll back.
    EXPECT_EQ(controller->user()->theme(), QStringLiteral("ocean"));
}

// Checks that a size is rounded and limited before it is stored, and that the label shows the same
// whole number.
TEST_F(SettingsPageTest, TheTextSizeStaysOnWholePixelsFromElevenToTwentyTwo)
{
    SettingsPageModel page(pageEnvironment());
    auto* size = qobject_cast<MessageTextSizeModel*>(page.textSize());
    EXPECT_EQ(size->label(), QStringLiteral("14 px"));
    // 30 is above the range and becomes 22; 10.4 would round to 10, below the range, and becomes
    // 11; 15.6 rounds to 16; 18 passes unchanged.
    const std::vector<std::pair<double, double>> cases{{30, 22}, {10.4, 11}, {15.6, 16}, {18, 18}};
    for (const auto& [asked, stored] : cases) {
        size->setSize(asked);
        settle();
        // An exact comparison is right here because stored sizes are whole numbers, which a double
        // holds exactly.
        EXPECT_EQ(controller->messageFontSize(), stored) << asked;
    }
    EXPECT_EQ(size->label(), QStringLiteral("18 px"));
    EXPECT_EQ(MessageTextSizeModel::labelFor(14.4), QStringLiteral("14 px"));
}

// Runs a link from start to success. link() asks the server for an address, checks it, opens it in
// the browser and then asks for the member at a fixed interval until the reply carries a Discord
// name.
TEST_F(SettingsPageTest, TheDiscordLinkOpensTheCheckedAddressAndAsksForTheMemberEveryTwoSeconds)
{
    SettingsPageModel page(pageEnvironment());
    auto* discord = qobject_cast<DiscordLinkModel*>(page.discord());
    QSignalSpy notices(discord, &DiscordLinkModel::notice);
    api->setDefault(QStringLiteral("native_discord_link"),
                    Reply::of(qv::Json{{"url", "https://discord.example/oauth2/authorize?state=abc"}}));
    // The sign-in itself asked for "me", so the record is emptied before checks are counted.
    api->clearCalls();

    discord->link();
    settle();
    EXPECT_TRUE(discord->linking());
    EXPECT_EQ(discord->state(), QStringLiteral("En attente de l’autorisation Discord…"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host(), QStringLiteral("discord.example"));
    // Removed here so that the success notice is the first one left in the spy later on.
    EXPECT_EQ(notices.takeFirst().at(0).toString(), DiscordLinkModel::authorizeMessage);
    // The link is still waiting, so this call must neither ask for another address nor open a
    // second page.
    discord->link();  // a second start is ignored
    settle();
    EXPECT_EQ(api->count(QStringLiteral("native_discord_link")), 1);

    // 1990 ms and then 10 ms: the first check comes at 2000 ms exactly and not at the start of the
    // wait.
    pass(1990);
    EXPECT_EQ(api->count(QStringLiteral("me")), 0);
    pass(10);
    EXPECT_EQ(api->count(QStringLiteral("me")), 1);
    // The first check found no Discord name, so the wait went on. From now on the server's member
    // has one, and the check at 4000 ms ends the wait.
    qv::Json linked = userJson();
    linked["discord_username"] = "alice#1";
    api->setDefault(QStringLiteral("me"), Reply::of(qv::Json{{"user", linked}}));
    pass(2000);
    EXPECT_EQ(api->count(QStringLiteral("me")), 2);
    EXPECT_FALSE(discord->linking());
    EXPECT_TRUE(discord->linked());
    EXPECT_EQ(discord->state(), QStringLiteral("Liaison active"));
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("✓ Compte Discord relié avec succès."));
    // Time for two more checks; the count stays at 2, which shows that the timer stopped with the
    // success.
    pass(4000);
    EXPECT_EQ(api->count(QStringLiteral("me")), 2);
}

// The scripted member never gets a Discord name, so the wait can end through the limit alone: 300
// checks at 2000 ms make 600 seconds, ten minutes on the fake clock.
TEST_F(SettingsPageTest, TheDiscordLinkExpiresAfterThreeHundredChecks)
{
    SettingsPageModel page(pageEnvironment());
    auto* discord = qobject_cast<DiscordLinkModel*>(page.discord());
    QSignalSpy notices(discord, &DiscordLinkModel::notice);
    api->setDefault(QStringLiteral("native_discord_link"),
                    Reply::of(qv::Json{{"url", "https://discord.example/oauth2/authorize?state=abc"}}));
    api->clearCalls();
    discord->link();
    settle();
    for (int check = 0; check < DiscordLinkModel::maxChecks; ++check) {
        // Time moves by one interval and the reply is then handled before the next step. One
        // single jump would not let the page deal with each reply before the following check is
        // due.
        clock.advance(DiscordLinkModel::checkIntervalMs);
        settle();
    }
    EXPECT_EQ(api->count(QStringLiteral("me")), 300);
    EXPECT_FALSE(discord->linking());
    // last() and not first: the spy still holds the notice sent when the browser was opened.
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("La liaison Discord a expiré. Recommencez si besoin."));
}

// Ends the wait in its two other ways, by destroying the page and by signing out. In both cases
// the polling must stop without a further request or notice.
TEST_F(SettingsPageTest, TheDiscordWaitEndsSilentlyWithTheSessionAndWithThePage)
{
    api->setDefault(QStringLiteral("native_discord_link"),
                    Reply::of(qv::Json{{"url", "https://discord.example/oauth2/authorize?state=abc"}}));
    {
        SettingsPageModel page(pageEnvironment());
        qobject_cast<DiscordLinkModel*>(page.discord())->link();
        settle();
    }
    // The page was destroyed in the middle of its wait. Three intervals pass below; a timer left
    // running would touch a dead model or at least be seen as a "me" call.
    api->clearCalls();
    pass(6000);
    EXPECT_EQ(api->count(QStringLiteral("me")), 0);

    SettingsPageModel page(pageEnvironment());
    auto* discord = qobject_cast<DiscordLinkModel*>(page.discord());
    QSignalSpy notices(discord, &DiscordLinkModel::notice);
    discord->link();
    settle();
    // Signing out while the link waits: the phase changes and the polling has to notice it by
    // itself, since the page still exists this time.
    page.signOut();
    settle();
    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
    EXPECT_EQ(api->count(QStringLiteral("logout")), 1);
    // Leaves the logout call out of the record, so that any request counted below comes after the
    // session's end.
    api->clearCalls();
    pass(6000);
    EXPECT_EQ(api->count(QStringLiteral("me")), 0);
    EXPECT_FALSE(discord->linking());
    EXPECT_EQ(notices.size(), 1);  // the one asking to authorise, nothing after
}

// Tests the address rule alone first, through the static function, and then what the model does
// with a refused address and with a browser that fails.
TEST_F(SettingsPageTest, OnlyAnHttpsDiscordAddressOnAnAllowedHostIsOpened)
{
    struct Case
    {
        const char* url;
        bool opened;
    };
    // The scheme must be https, the address must carry no user name or password, and the host must
    // equal an allowed one as a whole: a longer host that merely starts with "discord.example" is
    // refused.
    const std::vector<Case> cases{
        {"https://discord.example/oauth2/authorize?state=a", true},
        {"https://127.0.0.1:8765/discord/authorize?state=a", true},  // the service's own host
        {"http://discord.example/oauth2/authorize", false},
        {"https://user:pw@discord.example/oauth2/authorize", false},
        {"https://discord.example.evil.test/oauth2/authorize", false},
        {"javascript:alert(1)", false},
    };
    SettingsPageModel page(pageEnvironment());
    const QUrl base = controller->server().transport().baseUri();
    for (const Case& item : cases) {
        QUrl address(QString::fromLatin1(item.url));
        if (address.host() == u"127.0.0.1")
            address.setHost(base.host());
        EXPECT_EQ(DiscordLinkModel::allowedAddress(address, base, QStringLiteral("discord.example")), item.opened)
            << item.url;
    }

    auto* discord = qobject_cast<DiscordLinkModel*>(page.discord());
    QSignalSpy notices(discord, &DiscordLinkModel::notice);
    // A well-formed https address whose host is neither Discord's nor the server's: the reply
    // succeeds, yet the browser must not be called.
    api->setDefault(QStringLiteral("native_discord_link"),
                    Reply::of(qv::Json{{"url", "https://elsewhere.example/authorize"}}));
    discord->link();
    settle();
    EXPECT_TRUE(opened.empty());
    // The refusal ends the attempt, so the same model can start another one below; a link still
    // waiting would ignore the second call.
    EXPECT_FALSE(discord->linking());
    EXPECT_EQ(notices.takeFirst().at(0).toString(),
              QStringLiteral("Le serveur n’a pas fourni de lien Discord valide."));

    // A browser that cannot open the page ends the attempt too.
    browserWorks = false;
    // This address passes the check, so the failure comes from the browser alone. The first notice
    // is then the failure, which shows that the request to authorise is sent only once the page
    // has opened.
    api->setDefault(QStringLiteral("native_discord_link"), Reply::of(qv::Json{{"url", "https://discord.example/a"}}));
    discord->link();
    settle();
    EXPECT_FALSE(discord->linking());
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("Impossible d’ouvrir Discord dans votre navigateur."));
}

// Pages of the service are opened relative to the server's address, so they follow the server the
// client is connected to.
TEST_F(SettingsPageTest, ThePasskeysAndLegalPagesOpenOnTheServersAddress)
{
    SettingsPageModel page(pageEnvironment());
    QSignalSpy notices(&page, &SettingsPageModel::notice);
    const QUrl base = controller->server().transport().baseUri();
    page.openPasskeys();
    page.openDocument(QStringLiteral("conditions.html"));
    page.openDocument(QStringLiteral("confidentialite.html"));
    page.openDocument(QStringLiteral("status.html"));
    page.openDocument(QStringLiteral("../elsewhere.html"));
    // Five requests and four openings: the name with "../" is none of the known documents. It is
    // dropped without a notice, as the empty spy below confirms.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], base.resolved(QUrl(QStringLiteral("app.html?settings=passkeys"))));
    EXPECT_EQ(opened[3], base.resolved(QUrl(QStringLiteral("status.html"))));
    EXPECT_EQ(notices.size(), 0);
    browserWorks = false;
    page.openPasskeys();
    page.openDocument(QStringLiteral("status.html"));
    // One notice for each failed opening, with different words for the passkeys and for a
    // document.
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].at(0).toString(), QStringLiteral("Impossible d’ouvrir le navigateur."));
    EXPECT_EQ(notices[1].at(0).toString(), QStringLiteral("Impossible d’ouvrir ce document pour le moment."));
}

// Goes through three panels over their real services. Each is changed from its own side and read
// from the service; the motion panel is also changed from the service and read from the panel.
TEST_F(SettingsPageTest, ThePreferencePanelsShowAndChangeTheirServices)
{
    SettingsPageModel page(pageEnvironment());
    auto* chips = qobject_cast<InterfaceScaleSettingsModel*>(page.interfaceScale());
    // Checks the model's own consistency at each signal and aborts the run on a violation, so it
    // has to be attached before the first change.
    QAbstractItemModelTester chipsTester(chips->chips(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(roleColumn(*chips->chips(), "chipLabel"), (QVariantList{"90 %", "100 %", "110 %", "125 %"}));
    {
        // Limited to this block, so that the signals of the size change alone are counted.
        RowSignals told(chips->chips());
        chips->choose(1.25);
        settle();
        EXPECT_EQ(scale.scale(), 1.25);
        EXPECT_EQ(roleColumn(*chips->chips(), "selected"), (QVariantList{false, false, false, true}));
        // The chip let go and the one chosen change their "selected" only; no chip is made again.
        EXPECT_EQ(told.changed(), (RowSignals::Changes{{1, {chips->chips()->role("selected")}},
                                                       {3, {chips->chips()->role("selected")}}}));
        EXPECT_EQ(told.structural(), 0);
    }
    chips->choose(1.5);  // not a chip: nothing changes
    settle();
    // 1.5 is not one of the four steps, so the former value stays in the service.
    EXPECT_EQ(scale.scale(), 1.25);

    auto* motionPanel = qobject_cast<MotionSettingsModel*>(page.motion());
    QSignalSpy motionChanges(motionPanel, &MotionSettingsModel::changed);
    motionPanel->choose(QStringLiteral("off"));
    settle();
    EXPECT_EQ(motion.preference(), AppMotionPreference::off);
    EXPECT_EQ(motionPanel->preference(), QStringLiteral("off"));
    // The drop-down is driven by index; "off" is the fourth entry.
    EXPECT_EQ(motionPanel->currentIndex(), 3);
    motionPanel->choose(QString());
    settle();
    // An empty choice, as a drop-down without a selection may give, leaves the preference as it
    // was.
    EXPECT_EQ(motion.preference(), AppMotionPreference::off);
    // A change made elsewhere reaches the drop-down too.
    start(motion.setPreference(AppMotionPreference::reduced));
    EXPECT_EQ(motionPanel->preference(), QStringLiteral("reduced"));
    // A lower bound on purpose: one change from the panel and one from the service must be told,
    // but how many signals each gives is left open.
    EXPECT_GE(motionChanges.size(), 2);

    auto* streamerPanel = qobject_cast<StreamerSettingsModel*>(page.streamer());
    QAbstractItemModelTester rowsTester(streamerPanel->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(roleColumn(*streamerPanel->rows(), "flag"),
              (QVariantList{"streamer-enabled", "streamer-personal", "streamer-invites", "streamer-private",
                            "streamer-notifications"}));
    RowSignals told(streamerPanel->rows());
    // Two changes follow each other without waiting. The second must not write back the former
    // value of the first, which the configuration read below confirms.
    streamerPanel->setFlag(QStringLiteral("streamer-invites"), false);
    streamerPanel->setFlag(QStringLiteral("streamer-enabled"), true);
    settle();
    const int flagOn = streamerPanel->rows()->role("flagOn");
    // The signals come in the order of the calls and not of the rows: row 2 for the invitations
    // first, then row 0 for the mode itself.
    EXPECT_EQ(told.changed(), (RowSignals::Changes{{2, {flagOn}}, {0, {flagOn}}}));
    EXPECT_EQ(told.structural(), 0);
    EXPECT_TRUE(streamer.config().enabled);
    EXPECT_FALSE(streamer.config().hideInvites);
    EXPECT_TRUE(streamer.config().hidePersonal);
    // Something is protected when the mode is on and its own setting is on too. Personal data
    // meets both; the invitations were switched off above.
    EXPECT_TRUE(streamer.protects(StreamerSensitiveKind::personal));
    EXPECT_FALSE(streamer.protects(StreamerSensitiveKind::invites));
}

TEST_F(SettingsPageTest, SigningOutFromThePageEndsTheSession)
{
    SettingsPageModel page(pageEnvironment());
    page.signOut();
    settle();
    EXPECT_EQ(api->count(QStringLiteral("logout")), 1);
    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
}

// Pure arithmetic of the grid, without a page; the drawn grid is measured against the same two
// functions in a later test.
TEST(AppIconSettingsTest, TheGridFitsWholeTilesOfOneHundredAndTwelvePixels)
{
    // The number of whole 112-pixel tiles, kept between 1 and 6: 223 / 112 is 1.99 and gives 1,
    // 336 / 112 gives 3, 2000 would give 17 and is cut to 6, 50 would give 0 and is raised to 1. A
    // width of zero or infinity, as before layout, gives 4.
    const std::vector<std::pair<double, int>> cases{{223, 1}, {224, 2}, {335, 2}, {336, 3}, {672, 6}, {2000, 6},
                                                    {50, 1},  {0, 4},   {std::numeric_limits<double>::infinity(), 4}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(AppIconSettingsModel::columnsFor(width), columns) << width;
    // The width left after the gaps is shared out: 224 holds two columns and one gap of 12, so
    // (224 - 12) / 2 = 106. At 672 there are six columns and five gaps, 60 pixels in all.
    EXPECT_DOUBLE_EQ(AppIconSettingsModel::tileWidthFor(224), 106);
    EXPECT_DOUBLE_EQ(AppIconSettingsModel::tileWidthFor(672), (672 - 60) / 6.0);
}

// --- The page as QML draws it, over the same controller, with an icon service whose host answers on the
// in-memory engine.

namespace {

// Draws the page in a real window. SetUp() connects services and the icon host, load() builds
// model and QML tree once, and the test then acts through names and pumps events; TearDown() takes
// all of it down in the reverse order of use.
class SettingsPageView : public SettingsPageTest
{
protected:
    // The base signs in first, since the page needs a member. The process-wide view objects then
    // get this fixture's services, and animations are switched off before anything is drawn, so
    // that sizes and positions are final after one layout.
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        AppMotionScope::instance().setSources(motion, system);
        QvStreamerMode::instance().setService(streamer);
        QvInterfaceScale::instance().setService(scale);
        start(motion.setPreference(AppMotionPreference::off));

        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        // The two ends of one in-memory engine: the icon service speaks through the application's
        // messenger and the handler below answers on the registrar's. Messages wait in the engine
        // until runEngine() moves them.
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        channel = std::make_unique<engine::MethodChannel>(host->messenger(), AppIconService::channelName);
        // "status" says that icons can be changed. Any other call gets its own arguments back,
        // which the service takes as the host's confirmation of the icon it asked for.
        channel->setMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == "status") {
                engine::EncodableMap status;
                status[engine::EncodableValue("supported")] = engine::EncodableValue(true);
                result->success(engine::EncodableValue(status));
            } else {
                result->success(call.arguments);
            }
        });
        AppIconService::Environment icons;
        icons.messenger = application.get();
        icons.clock = &clock;
        const QString support = temp.path();
        // The path is captured by value, so the callback stays valid for as long as the service
        // keeps it, beyond the end of SetUp().
        icons.supportFolder = [support]() -> QCoro::Task<QString> { co_return support; };
        appIcons = std::make_unique<AppIconService>(std::move(icons));
    }
    void TearDown() override
    {
        // The order matters: the drawn items use the page model, the model holds a plain pointer
        // to the icon service, and the service and the channel use messengers of the engine. Each
        // goes before what it relies on, the engine last.
        delete root;
        root = nullptr;
        page.reset();
        appIcons.reset();
        channel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    void runEngine()
    {
        // One answer can lead to the next request once its waiting coroutine has run, so delivery
        // and settling alternate. Twenty rounds are ample for the short exchanges of these tests.
        for (int i = 0; i < 20; ++i) {
            QvFakeEngineRunPending(engineRef);
            settle();
        }
    }
    // Builds the model, lets the icon service get its status and then creates the QML around it.
    // Call it once per test: it replaces the model without deleting the former tree. An ASSERT in
    // here leaves this function and not the test.
    void load(int width)
    {
        SettingsPageEnvironment environment = pageEnvironment();
        environment.appIcons = appIcons.get();
        page = std::make_unique<SettingsPageModel>(environment);
        runEngine();
        qmlEngine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Must be set before create(), because the page's binding to `pageModel` is evaluated
        // while the component is built.
        qmlEngine.rootContext()->setContextProperty(QStringLiteral("pageModel"), page.get());
        QQmlComponent component(&qmlEngine);
        component.setData(R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Settings
QvWindowRoot {
    initialPage: Component {
        Rectangle {
            color: QvTheme.palette.background
            SettingsPage { objectName: "page"; anchors.fill: parent; model: pageModel }
        }
    }
})",
                          QUrl(QStringLiteral("qrc:/settings-test/Page.qml")));
        root = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(width, 720);
        // The component's root has no window of its own; it is placed in the window and sized by
        // hand, here and in resize(), since nothing binds it to the window.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(width, 720));
        window.show();
        QCoreApplication::processEvents();
    }
    void resize(int width)
    {
        // Both sizes are changed together: the page lays itself out by the root's width, and the
        // window's size alone would not reach it.
        window.resize(width, 720);
        root->setSize(QSizeF(width, 720));
        QCoreApplication::processEvents();
    }
    // The items drawn under the root (view delegates are found through the item tree, not the object tree).
    static void walk(QQuickItem* item, QList<QQuickItem*>& all)
    {
        // Parents come before their children, so a search through this list meets the outermost
        // match first.
        all.push_back(item);
        for (QQuickItem* child : item->childItems())
            walk(child, all);
    }
    // Searches the tree under the root whether or not an item is visible; a name that is the start
    // of a longer one matches both, hence the exact comparison in item().
    QList<QQuickItem*> itemsStartingWith(const QString& prefix) const
    {
        QList<QQuickItem*> all;
        walk(root, all);
        QList<QQuickItem*> found;
        for (QQuickItem* child : all) {
            if (child->objectName().startsWith(prefix))
                found.push_back(child);
        }
        return found;
    }
    QQuickItem* item(const QString& name) const
    {
        for (QQuickItem* found : itemsStartingWith(name)) {
            if (found->objectName() == name)
                return found;
        }
        return nullptr;
    }
    // isVisible() of a Qt Quick item takes its ancestors into account, so a visible item within a
    // hidden parent counts as not shown.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Any object of the window by name, the page's and its dialogs', items and their non-visual parts alike.
    static QObject* findNamed(QObject* from, const QString& name) { return qv::test::namedObject(from, name); }
    // Starts at the window's content and not at the root, so that popups and dialogs, which are
    // drawn outside the page's own tree, are found too.
    QObject* named(const QString& name) const { return findNamed(window.contentItem(), name); }
    // The settings page on "Connexions", with the editor of a new connection open (the controller bound for the
    // profile editors; the test unbinds it).
    void openConnectionEditor()
    {
        // The profile editors take their controller from this process-wide binding when they are
        // built, so it has to be set before load().
        qv::profile::ProfileEditing::setController(controller.get());
        load(1280);
        page->select(QStringLiteral("connections"));
        pump();
        // The wait that follows does not report a timeout; a test calling this has to assert that
        // the editor's link field exists.
        click("profile-connections-add");
        (void)QTest::qWaitFor([&] { pump(); return named("connection-editor-link") != nullptr; });
    }
    // A missing object gives a text that names it, so a failed comparison says what was not found
    // instead of showing an empty string.
    QString textOf(const QString& name) const
    {
        QObject* found = named(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Unlike shown(), this also finds what lies outside the page's tree, such as the parts of a
    // dialog.
    bool drawn(const QString& name) const
    {
        auto* found = qobject_cast<QQuickItem*>(named(name));
        return found && found->isVisible();
    }
    void pump()
    {
        // processEvents() does not carry out deleteLater() here, so deferred deletions are sent
        // explicitly. Without them a replaced row would still seem alive to a QPointer. Several
        // rounds let a binding, its delegates and their layout follow one another.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
    void click(const QString& name)
    {
        QObject* button = named(name);
        ASSERT_TRUE(button) << qPrintable(name);
        // Emits the button's signal directly, without a mouse event: neither its position nor its
        // enabled state plays a part, so tests that care about them check them separately.
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    // Picks the entry of a drop-down as the member's choice in its list does.
    void choose(const QString& box, int index)
    {
        QObject* found = named(box);
        ASSERT_TRUE(found) << qPrintable(box);
        // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
        // index has to be passed as one for the call to be found.
        QMetaObject::invokeMethod(found, "choose", Q_ARG(QVariant, index));
        pump();
    }
    // Shows a section of the page, its panels built anew.
    void showSection(const char* section)
    {
        // Selecting the section already shown would change nothing, so the page passes through
        // another one; the old panels are gone after the pump and the new ones load their data
        // again.
        page->select(QStringLiteral("about"));
        pump();
        page->select(QString::fromLatin1(section));
        pump();
    }

    FixedAnimationSetting system{true};
    // Members go in reverse order, so this one is destroyed before `system` and before the
    // services of the base class, which SetUp() handed to process-wide objects.
    qv::test::RestoreViewSources restoreSources;
    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> channel;
    std::unique_ptr<AppIconService> appIcons;
    std::unique_ptr<SettingsPageModel> page;
    // Declared before the window and so destroyed after it; the items themselves are already
    // deleted in TearDown().
    QQmlEngine qmlEngine;
    QQuickWindow window;
    // Null until load() has run. It is owned here and deleted by TearDown(), not by the window it
    // is shown in.
    QQuickItem* root = nullptr;
};

} // namespace

// Draws both sides of the 900-pixel limit with the same page, so that the change of layout is
// tested as a resize and not as two separate pages.
TEST_F(SettingsPageView, TheNavigationColumnFromNineHundredPixelsAndThePickerBelow)
{
    load(900);
    EXPECT_TRUE(shown(QStringLiteral("settings-navigation")));
    EXPECT_FALSE(shown(QStringLiteral("settings-section-picker")));
    EXPECT_EQ(item(QStringLiteral("settings-navigation"))->width(), 235);
    EXPECT_TRUE(item(QStringLiteral("settings-nav-about")));
    EXPECT_TRUE(shown(QStringLiteral("settings-content-profile")));
    EXPECT_EQ(item(QStringLiteral("settings-page-line"))->property("text").toString(),
              QStringLiteral("Paramètres · Quorvane"));
    EXPECT_EQ(item(QStringLiteral("settings-version"))->property("text").toString(),
              QStringLiteral("Quorvane • Version 1.0.99"));

    // A section other than the first, so that a layout which fell back to the start would be
    // noticed after the resize.
    page->select(QStringLiteral("appearance"));
    QCoreApplication::processEvents();
    resize(899);
    EXPECT_FALSE(shown(QStringLiteral("settings-navigation")));
    EXPECT_TRUE(shown(QStringLiteral("settings-section-picker")));
    EXPECT_EQ(item(QStringLiteral("settings-section-picker"))->property("currentText").toString(),
              QStringLiteral("Apparence"));
    // The section stays across the change of layout.
    EXPECT_TRUE(shown(QStringLiteral("settings-content-appearance")));
}

// Counts the tiles, checks their size and wrapping against the model's arithmetic, then changes
// the icon and checks that the grid is not rebuilt.
TEST_F(SettingsPageView, TheIconGridShowsTwentyFourTilesInItsTwoGroups)
{
    load(1200);
    page->select(QStringLiteral("appearance"));
    QCoreApplication::processEvents();
    // The section was built just now; the answers of the icon host reach it here, and the events
    // after it bring them to the tiles.
    runEngine();
    QCoreApplication::processEvents();
    const QList<QQuickItem*> tiles = itemsStartingWith(QStringLiteral("app-icon-"));
    QStringList keys;
    QList<QPointer<QQuickItem>> kept;
    for (QQuickItem* tile : tiles) {
        // The prefix also matches the grids and other named parts; having an "iconKey" property is
        // what tells a tile. The QPointers turn null if a tile is deleted later.
        if (tile->property("iconKey").isValid()) {
            keys.push_back(tile->objectName());
            kept.push_back(tile);
        }
    }
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 24);
    EXPECT_TRUE(keys.contains(QStringLiteral("app-icon-midnight_blue")));
    // The rows as the member sees them: the groups take their width, and the tiles their rows, in the next frame.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    const QList<QQuickItem*> grids = itemsStartingWith(QStringLiteral("app-icon-grid"));
    ASSERT_EQ(grids.size(), 2);
    for (QQuickItem* grid : grids) {
        QQuickItem* first = grid->childItems().value(0);
        ASSERT_TRUE(first);
        // The grid's real width goes through the model's function, so the drawn tile must agree
        // with the tested arithmetic to within rounding.
        EXPECT_DOUBLE_EQ(first->width(), AppIconSettingsModel::tileWidthFor(grid->width()));
        // A whole row of columns fits: the next tile starts the second row.
        const int columns = AppIconSettingsModel::columnsFor(grid->width());
        const QList<QQuickItem*> row = grid->childItems();
        // Reads the last tile of the first row and the one after it; a group too short to go past
        // its first row has nothing to compare.
        if (row.size() > columns + 1) {
            EXPECT_EQ(row[columns - 1]->y(), first->y());
            EXPECT_GT(row[columns]->y(), first->y());
        }
    }

    // A tapped tile becomes the current one once the host confirmed it; the grid keeps its tiles.
    auto* icons = qobject_cast<AppIconSettingsModel*>(page->appIcon());
    // The choice is pending until the host answers. Since the host's answer waits in the engine,
    // the state in between can be checked before runEngine().
    icons->select(QStringLiteral("neon"));
    EXPECT_TRUE(icons->selecting());
    runEngine();
    EXPECT_FALSE(icons->selecting());
    EXPECT_EQ(appIcons->currentKey().value_or(QString()), QStringLiteral("neon"));
    // Carries out pending deletions first; otherwise a tile that had been replaced would still
    // count as kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const QPointer<QQuickItem>& tile) { return !tile.isNull(); }));
    ASSERT_TRUE(item(QStringLiteral("app-icon-neon")));
    EXPECT_TRUE(item(QStringLiteral("app-icon-neon"))->property("selected").toBool());
}

namespace {
// At namespace scope because a Qt message handler is a plain function pointer and cannot capture
// anything.
QStringList settingsBindingLoops;
QtMessageHandler settingsPassedOn = nullptr;
// Collects the binding-loop warnings and hands all other messages to the handler that was
// installed before, so the normal test output is not lost.
void recordSettingsBindingLoop(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Binding loop")))
        settingsBindingLoops << message;
    else if (settingsPassedOn)
        settingsPassedOn(type, context, message);
}
} // namespace

// Masked before the page's next frame (a frame held back: the `WithFramesHeldBack` run), the card takes the line's
// height as it lays itself out, without a binding loop, and gives the card's back when unmasked.
TEST_F(SettingsPageView, StreamerModeShowsOneLineInPlaceOfAMaskedPanel)
{
    load(1100);
    page->select(QStringLiteral("account"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(QStringLiteral("settings-panel-masked-passkeys")));
    EXPECT_TRUE(item(QStringLiteral("settings-passkeys-open")));
    // The list outlives a test, so it is emptied before recording starts. The first layout of the
    // page lies before this point and is not judged.
    settingsBindingLoops.clear();
    settingsPassedOn = qInstallMessageHandler(recordSettingsBindingLoop);
    // A guard and not a last line, because a failed ASSERT returns early and the recording handler
    // must not stay installed for the tests that follow.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(settingsPassedOn); });
    start(streamer.update({.enabled = true}));
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("settings-panel-masked-passkeys")));
    QQuickItem* line = item(QStringLiteral("settings-panel-masked-passkeys"));
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("Masqué — mode streamer"));
    // The masked panel's content is not built at all.
    EXPECT_FALSE(item(QStringLiteral("settings-passkeys-open")));
    // Positions and sizes in layouts are settled when a frame is prepared, so heights read before
    // this could still be the former ones.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    QQuickItem* card = item(QStringLiteral("settings-panel-passkeys"));
    ASSERT_TRUE(card);
    EXPECT_GT(line->height(), 0);
    // Equal heights show that the card has shrunk to the line and keeps no room for the content
    // that is gone.
    EXPECT_EQ(card->height(), line->height());

    start(streamer.update({.enabled = false}));
    QCoreApplication::processEvents();
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    EXPECT_TRUE(item(QStringLiteral("settings-passkeys-open")));
    // More than twice the line's height can come only from the panel's own content, so the card
    // has grown back.
    EXPECT_GT(card->height(), line->height() * 2);
    EXPECT_TRUE(settingsBindingLoops.isEmpty()) << settingsBindingLoops.join(QLatin1Char('\n')).toStdString();
}

// A change of what a section shows, or a refresh of the session that changes nothing there, leaves the section's
// rows where they are: the sound slots, the streamer switches, the size chips and the page's own cards are the same
// objects after it, showing the new value.
TEST_F(SettingsPageView, AChangedSettingKeepsTheRowsOfItsSection)
{
    load(1280);
    // Fails when a former item was deleted, and also when it is alive but another item now answers
    // to its name.
    const auto sameObjects = [this](const QStringList& names, const QList<QPointer<QQuickItem>>& kept) {
        for (int i = 0; i < names.size(); ++i)
            if (kept[i].isNull() || item(names[i]) != kept[i].data())
                return false;
        return true;
    };
    const auto keep = [this](const QStringList& names) {
        QList<QPointer<QQuickItem>> kept;
        for (const QString& name : names)
            kept << item(name);
        return kept;
    };
    // One change and what must survive it: the rows to keep, the action, and the item and property
    // that must show the new value, so that a row which merely ignored the change does not pass.
    struct Case {
        const char* section;
        QStringList rows;
        std::function<void()> change;
        const char* changedRow;
        const char* property;
        QVariant shown;
    };
    QStringList slotSwitches;
    for (int slot = 0; slot < int(qvSoundSlots.size()); ++slot)
        slotSwitches << QStringLiteral("sound-switch-%1").arg(slot);
    const QStringList flags{"streamer-enabled-control", "streamer-personal-control", "streamer-invites-control",
                            "streamer-private-control", "streamer-notifications-control"};
    const QStringList chips{"interface-scale-90", "interface-scale-100", "interface-scale-110", "interface-scale-125"};
    // Read from the model and not written out, so the cards to keep follow the panels the
    // signed-in member has.
    QStringList accountCards;
    page->select(QStringLiteral("account"));
    for (const QVariant& panel : page->panels())
        accountCards << QStringLiteral("settings-panel-") + panel.toMap().value(QStringLiteral("id")).toString();
    // The cases share one page and build on each other. The second one only announces a controller
    // change and expects the mention sound to be still off from the first.
    const Case cases[] = {
        {"sounds", slotSwitches, [this] { start(sound.setSoundEnabled(QvSound::mention, false)); }, "sound-switch-4",
         "checked", false},
        {"sounds", slotSwitches, [this] { emit controller->changed(); }, "sound-switch-4", "checked", false},
        {"privacy", flags, [this] { start(streamer.update({.hideInvites = false})); }, "streamer-invites-control",
         "checked", false},
        {"appearance", chips, [this] { start(scale.setScale(1.25)); }, "interface-scale-125", "selected", true},
        // Streamer mode masks two of the section's panels: their cards show the one line, every card stays.
        {"account", accountCards, [this] { start(streamer.update({.enabled = true})); },
         "settings-panel-masked-passkeys", "visible", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        page->select(QString::fromLatin1(c.section));
        // The rows exist once the section's delegates are made, so they are collected after this
        // and not right after the selection.
        pump();
        const QList<QPointer<QQuickItem>> kept = keep(c.rows);
        // Without this check a wrong name would give a null pointer and be reported as a row lost
        // by the change.
        ASSERT_TRUE(std::all_of(kept.begin(), kept.end(), [](const auto& row) { return !row.isNull(); }));
        c.change();
        pump();
        EXPECT_TRUE(sameObjects(c.rows, kept));
        ASSERT_TRUE(item(QString::fromLatin1(c.changedRow)));
        EXPECT_EQ(item(QString::fromLatin1(c.changedRow))->property(c.property), c.shown);
    }
}

// Uses a section other than the first and the drawn button, where the earlier sign-out test calls
// the model.
TEST_F(SettingsPageView, SignOutAtTheFootOfEverySection)
{
    load(1100);
    page->select(QStringLiteral("privacy"));
    QCoreApplication::processEvents();
    QQuickItem* button = item(QStringLiteral("settings-sign-out"));
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
    settle();
    EXPECT_EQ(api->count(QStringLiteral("logout")), 1);
    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
}

// The member's own profile editors take the controller start-up gives the profile module (the page hands them
// none) and show the signed-in member's profile in their panels, with no click: the form under the header, the
// birthday and location editor, the connections above the live-stream sharing. Streamer mode leaves one line
// in place of the last two panels.
TEST_F(SettingsPageView, TheProfileEditorsShowTheMemberAndTheirPanelsHoldThemInThePage)
{
    qv::Json user = userJson();
    user["bio"] = "Photographe";
    user["profile_connections"] = qv::Json::parse(R"([{"platform": "github", "url": "https://github.com/alice"}])");
    signInAs(user);
    // Bound before load() so that the editors find it as their panels are built; the last line of
    // the test takes it away again because the controller ends with the fixture.
    qv::profile::ProfileEditing::setController(controller.get());
    api->queue("profile_personalization_status", Reply::of(qv::Json::parse(R"({"available": true,
        "personalization": {"country_code": "FR", "municipality": "Lyon", "show_country": true}})")));
    load(1280);
    // Returns an item only if it is visible, unlike item(), and searches the whole window; the
    // waits below use it to mean "on the screen".
    const auto find = [this](const QString& name) -> QQuickItem* {
        QList<QQuickItem*> all;
        walk(window.contentItem(), all);
        for (QQuickItem* found : all)
            if (found->objectName() == name && found->isVisible())
                return found;
        return nullptr;
    };
    // Climbs from the named object to the panel's card. Items go up by parentItem(), since
    // delegates are not tied to the page as object children; other objects go up by parent().
    // Reaching the top without a match gives false.
    const auto inPanel = [&](const char* panel, const char* name) {
        QObject* at = named(QString::fromLatin1(name));
        while (at && at->objectName() != QLatin1String("settings-panel-") + QLatin1String(panel))
            at = qobject_cast<QQuickItem*>(at) ? qobject_cast<QQuickItem*>(at)->parentItem() : at->parent();
        return at != nullptr;
    };

    // "Votre profil": the form under the header, its fields from the signed-in member.
    page->select(QStringLiteral("profile"));
    pump();
    QQuickItem* username = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return (username = find(QStringLiteral("profile-settings-username"))) != nullptr; }));
    EXPECT_TRUE(inPanel("profile", "profile-settings-username"));
    EXPECT_EQ(username->property("text").toString(), "alice");
    EXPECT_EQ(textOf("profile-settings-bio"), "Photographe");
    EXPECT_TRUE(drawn("profile-settings-avatar"));
    EXPECT_TRUE(drawn("profile-settings-save"));
    auto* header = qobject_cast<QQuickItem*>(named("settings-profile-header"));
    ASSERT_TRUE(header);
    // Where the member sees them: the panels are placed under one another in the next frame.
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    // The lower edge of the header in scene coordinates must not pass the upper edge of the first
    // field, which proves the order on the screen and not just in the tree.
    EXPECT_LE(header->mapToScene(QPointF(0, header->height())).y(), username->mapToScene(QPointF(0, 0)).y());
    EXPECT_FALSE(named("settings-entry-profile-editor"));
    // A save renews the controller's member; the panels stay as they are, the fields as typed.
    QObject* pronouns = named("profile-settings-pronouns");
    // Setting `text` from code does not emit textEdited(), which stands for typing, so the signal
    // is sent by hand for the form to take the value as the member's edit.
    pronouns->setProperty("text", QStringLiteral(" elle "));
    QMetaObject::invokeMethod(pronouns, "textEdited");
    // The server's member has the trimmed value while the field keeps its spaces. The difference
    // shows whether the save overwrote the field.
    qv::Json saved = user;
    saved["pronouns"] = "elle";
    api->queue("update_profile", Reply::of(qv::Json{{"user", saved}}));
    click("profile-settings-save");
    ASSERT_EQ(api->count("update_profile"), 1);
    EXPECT_EQ(QvNavigator::of(pronouns)->notice(), QStringLiteral("Profil enregistré."));
    // The same object as before the save: the renewed member did not make the panel build its form
    // again, which would lose focus and unsaved text.
    EXPECT_EQ(named("profile-settings-pronouns"), pronouns);
    EXPECT_EQ(pronouns->property("text").toString(), " elle ");

    // "Anniversaire et localisation": the editor's fields, switches and button in the panel itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return textOf("profile-personalization-municipality") == "Lyon"; }));
    EXPECT_TRUE(inPanel("birthday", "profile-personalization-municipality"));
    for (const char* shownPart : {"profile-personalization-birth-date", "profile-personalization-country",
                                  "profile-personalization-show-country", "profile-personalization-region",
                                  "profile-personalization-save"})
        EXPECT_TRUE(drawn(QString::fromLatin1(shownPart))) << shownPart;
    // The status holds the code "FR"; the drop-down shows the country's name.
    EXPECT_EQ(named("profile-personalization-country")->property("currentText").toString(), "France");
    EXPECT_EQ(textOf("profile-personalization-save"), "Enregistrer");
    EXPECT_TRUE(named("profile-personalization-save")->property("enabled").toBool());
    EXPECT_FALSE(named("settings-entry-profile-personalization"));
    // Still one request after the profile was saved, so the birthday panel did not load a second
    // time. The reply above was queued once as well.
    EXPECT_EQ(api->count("profile_personalization_status"), 1);

    // "Connexions": the text, a row per connection and the add button, above the live-stream sharing.
    page->select(QStringLiteral("connections"));
    pump();
    ASSERT_TRUE(drawn("profile-connection-row-github"));
    EXPECT_TRUE(inPanel("connections", "profile-connection-row-github"));
    EXPECT_EQ(textOf("profile-connection-url-github"), "https://github.com/alice");
    EXPECT_EQ(named("profile-connection-remove-github")->property("toolTip").toString(), "Retirer GitHub");
    ASSERT_TRUE(drawn("profile-connections-add"));
    EXPECT_EQ(textOf("profile-connections-add"), "Ajouter une connexion");
    EXPECT_TRUE(named("profile-connections-add")->property("enabled").toBool());
    EXPECT_FALSE(named("settings-entry-profile-connections"));
    auto* add = qobject_cast<QQuickItem*>(named("profile-connections-add"));
    auto* live = qobject_cast<QQuickItem*>(named("live-activity-settings"));
    ASSERT_TRUE(live);
    ASSERT_TRUE(qv::test::drawPendingLayout(window));
    EXPECT_LE(add->mapToScene(QPointF(0, add->height())).y(), live->mapToScene(QPointF(0, 0)).y());

    start(streamer.update({.enabled = true}));
    pump();
    EXPECT_EQ(textOf("settings-panel-masked-connections"), "Masqué — mode streamer");
    EXPECT_TRUE(drawn("settings-panel-masked-connections"));
    // The masked panel's editor must be gone from the tree and not just invisible, so that its
    // content cannot appear for a moment.
    EXPECT_FALSE(named("profile-connections-add"));
    page->select(QStringLiteral("profile"));
    pump();
    EXPECT_TRUE(drawn("settings-panel-masked-birthday"));
    EXPECT_FALSE(named("profile-personalization-municipality"));
    // The binding is process-wide and outlives the fixture, whose controller is about to be
    // destroyed.
    qv::profile::ProfileEditing::setController(nullptr);
}

// The wheel over the form's short description moves the page, as it does over the one-line fields.
TEST_F(SettingsPageView, TheWheelOverTheFormsShortDescriptionScrollsThePage)
{
    qv::profile::ProfileEditing::setController(controller.get());
    load(1280);
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return drawn("profile-settings-bio"); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(400);
    auto* content = qobject_cast<QQuickItem*>(named("settings-content-profile"));
    ASSERT_TRUE(content);
    // Makes sure the page starts at its top, so the offset set below is the only scrolling before
    // the wheel.
    ASSERT_DOUBLE_EQ(content->property("contentY").toDouble(), 0);
    // The offset is the description's place in the page less 300 pixels, and never below 0, so the
    // field comes to lie 300 pixels under the upper edge when the page is long enough.
    auto* bio = qobject_cast<QQuickItem*>(named("profile-settings-bio"));
    // Brought into the window first: the description lies below its first screen.
    content->setProperty("contentY", std::max(0.0, bio->mapToItem(content, QPointF(0, 0)).y() - 300));
    pump();
    const double before = content->property("contentY").toDouble();
    const QPointF at = bio->mapToScene(QPointF(bio->width() / 2, bio->height() / 2));
    // The wheel event is delivered by position, so a point outside the window would test nothing.
    ASSERT_TRUE(QRectF(0, 0, 1280, 720).contains(at));
    for (int i = 0; i < 3; ++i) {
        // An angle of -120 is one notch downwards. The event goes to the window, which passes it
        // to the items under the point as for a real wheel; three notches make the movement clear.
        QWheelEvent wheel(at, window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
        pump();
    }
    // Polls for up to two seconds because the view may still be moving; 20 pixels are enough to
    // tell scrolling from rounding.
    EXPECT_TRUE(QTest::qWaitFor([&] { pump(); return content->property("contentY").toDouble() > before + 20; }, 2000))
        << before << ' ' << content->property("contentY").toDouble();
    qv::profile::ProfileEditing::setController(nullptr);
}

// A connection added in the page: the editor starts on the first free platform, each platform of its list shows
// its icon, a bad link keeps it open with the platform's advice and sends nothing, a good one is saved trimmed
// and its row comes in the panel with "Connexions enregistrées.".
TEST_F(SettingsPageView, AConnectionIsAddedThroughItsEditorWhichKeepsABadLink)
{
    // The member of this test has no connection, so "steam", the first platform, is free.
    openConnectionEditor();
    ASSERT_TRUE(named("connection-editor-link"));
    EXPECT_EQ(named("connection-editor")->property("platform").toString(), "steam");
    QMetaObject::invokeMethod(named("connection-editor-platform"), "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("qvComboList") != nullptr; }));
    QObject* list = named("qvComboList");
    for (const char* platform : {"steam", "github", "website"}) {
        // Searched from the open list and not from the window, so that the icon of the closed
        // drop-down or of a row cannot be taken for the list's.
        auto* icon = qobject_cast<QQuickItem*>(findNamed(list, QStringLiteral("connection-icon-") + QLatin1String(platform)));
        ASSERT_TRUE(icon) << platform;
        EXPECT_TRUE(icon->isVisible()) << platform;
    }
    QTest::keyClick(&window, Qt::Key_Escape);
    // The list must be gone before the editor is used further; while it is open it would take the
    // keys and still be found by name.
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("qvComboList") == nullptr; }));
    named("connection-editor")->setProperty("platform", QStringLiteral("github"));
    // The encoded slash makes "a%2fb" one path part that stands for two, so it is not accepted as
    // the direct link of a profile.
    named("connection-editor-link")->setProperty("text", QStringLiteral("https://github.com/a%2fb"));
    click("connection-editor-save");
    EXPECT_TRUE(named("connection-editor"));
    EXPECT_TRUE(textOf("connection-editor-error").startsWith(QStringLiteral("Copiez le lien direct")));
    // The refusal comes from the client: the server is not asked, and the reply queued next is
    // left for the good link.
    EXPECT_EQ(api->count("update_profile"), 0);

    qv::Json user = userJson();
    user["profile_connections"] = qv::Json::array({qv::Json{{"platform", "github"}, {"url", "https://github.com/alice"}}});
    api->queue("update_profile", Reply::of(qv::Json{{"user", user}}));
    // The spaces at both ends test the trimming: the request must hold the bare address.
    named("connection-editor-link")->setProperty("text", QStringLiteral(" https://github.com/alice "));
    click("connection-editor-save");
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return api->count("update_profile") == 1; }));
    // The whole list of connections is sent and compared as JSON, so a further field or entry
    // would fail too.
    EXPECT_EQ(api->calls().back().fields["profile_connections"],
              qv::Json::parse(R"([{"platform": "github", "url": "https://github.com/alice"}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return drawn("profile-connection-row-github"); }));
    EXPECT_TRUE(named("connection-icon-github"));
    EXPECT_FALSE(named("connection-editor"));
    EXPECT_EQ(QvNavigator::of(named("profile-connections-add"))->notice(), QStringLiteral("Connexions enregistrées."));
    EXPECT_EQ(textOf("profile-connections-add"), "Ajouter une connexion");
    qv::profile::ProfileEditing::setController(nullptr);
}

// The link of a connection grows with its text from one line to three, then scrolls.
TEST_F(SettingsPageView, TheConnectionLinkGrowsFromOneLineToThreeThenScrolls)
{
    openConnectionEditor();
    ASSERT_TRUE(named("connection-editor-link"));
    auto* link = qobject_cast<QQuickItem*>(named("connection-editor-link"));
    ASSERT_TRUE(link);
    // The field's box: the scrolling area that holds the input.
    QQuickItem* box = link;
    // The scroll view's type is private to Qt, so it is recognised by its class name on the way up
    // from the input.
    while (box && !box->inherits("QQuickScrollView"))
        box = box->parentItem();
    ASSERT_TRUE(box);
    // Laid out at the window's next frame.
    const auto laidOut = [&] {
        pump();
        ASSERT_TRUE(qv::test::drawPendingLayout(window));
        pump();
    };
    const auto lines = [](int count) {
        QStringList parts;
        for (int i = 1; i <= count; ++i)
            parts << QStringLiteral("https://github.com/ligne%1").arg(i);
        return parts.join(u'\n');
    };
    link->setProperty("text", lines(1));
    laidOut();
    // With a single line the height of the content is the height of a line, which gives the unit
    // for the comparison below whatever font the machine has.
    const double lineHeight = link->property("contentHeight").toDouble();
    ASSERT_GT(lineHeight, 10);
    const double one = box->height();
    EXPECT_FALSE(box->property("overflows").toBool());
    link->setProperty("text", lines(3));
    laidOut();
    const double three = box->height();
    // Three lines against one make two line heights more; one pixel is allowed for rounding.
    EXPECT_NEAR(three - one, 2 * lineHeight, 1);
    EXPECT_FALSE(box->property("overflows").toBool());
    link->setProperty("text", lines(5));
    laidOut();
    // Five lines take the same box as three. The text itself still has five lines, so the rest is
    // reached by scrolling and not cut off.
    EXPECT_DOUBLE_EQ(box->height(), three);
    EXPECT_TRUE(box->property("overflows").toBool());
    EXPECT_EQ(link->property("lineCount").toInt(), 5);
    qv::profile::ProfileEditing::setController(nullptr);
}

// The birth-date picker of the page's panel offers the days from 130 years back to today and starts on the kept
// date; a day list follows the month (the day shown stays one of the month's), and the picked day is the one
// saved, in a time zone east or west of Greenwich alike.
TEST_F(SettingsPageView, TheBirthDatePickerOffersItsRangeAndGivesThePickedDay)
{
    // Kept to restore the zone at the end; a null value means that the variable was not set, which
    // differs from an empty one.
    const QByteArray formerZone = qgetenv("TZ");
    qv::profile::ProfileEditing::setController(controller.get());
    // The whole run is repeated in zones on both sides of Greenwich: a date passed through a
    // moment in time would slip by a day in one of them.
    for (const char* zone : {"Europe/Paris", "America/Los_Angeles", "Pacific/Auckland"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Fixes today to a leap day, the harder case for both ends of the range, and makes the
        // years below independent of the day the test runs.
        qv::profile::ProfilePersonalizationEditorState::setToday(QDate(2024, 2, 29));
        // Queued anew in each pass because a queued reply serves one request, and each pass loads
        // the editor once.
        api->queue("profile_personalization_status", Reply::of(qv::Json::parse(R"({"available": true, "personalization":
            {"birth_date": "2001-01-31", "birthday_enabled": true, "show_country": false}})")));
        // The page opens on the profile's section; afterwards the section is shown again, its editor loading anew.
        if (!root)
            load(1280);
        else
            showSection("profile");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return textOf("profile-personalization-birth-date") == "31/01/2001"; }));
        click("profile-personalization-birth-date");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("birth-date-day") != nullptr; }));
        EXPECT_EQ(named("birth-date-dialog")->property("title").toString(), "Date de naissance privée");
        EXPECT_EQ(named("birth-date-day")->property("currentText").toString(), "31");
        EXPECT_EQ(named("birth-date-month")->property("currentText").toString(), "01");
        EXPECT_EQ(named("birth-date-year")->property("currentText").toString(), "2001");
        const QVariantList years = named("birth-date-year")->property("model").toList();
        ASSERT_FALSE(years.isEmpty());
        EXPECT_EQ(years.first().toString(), "2024");
        // 2024 - 130 = 1894, with the newest year first, so index 0 is 2024 and index 130 is 1894.
        EXPECT_EQ(years.last().toString(), "1894");

        // February of 2001 has 28 days: the 31st shows as the 28th, which is what is picked.
        choose("birth-date-month", 1);
        EXPECT_EQ(named("birth-date-day")->property("model").toList().size(), 28);
        EXPECT_EQ(named("birth-date-day")->property("currentText").toString(), "28");
        // Lists count from 0, so index 4 is the 5th and month index 1 is February.
        choose("birth-date-day", 4); // the 5th
        choose("birth-date-month", 0);
        EXPECT_EQ(named("birth-date-day")->property("currentText").toString(), "5");
        // Back in January index 30 is the 31st; the change to February brings it down to the 28th
        // again, and that day is the one the button takes over.
        choose("birth-date-day", 30);
        choose("birth-date-month", 1);
        EXPECT_EQ(named("birth-date-day")->property("currentText").toString(), "28");
        click("birth-date-choose");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("birth-date-dialog") == nullptr; }));
        EXPECT_EQ(textOf("profile-personalization-birth-date"), "28/02/2001");

        // Reads the "enabled" flag of one entry; an index beyond the list gives an empty value and
        // so counts as not offered.
        const auto offered = [&](const char* list, int index) {
            return named(QString::fromLatin1(list))->property("model").toList().value(index).toMap().value("enabled").toBool();
        };
        // The first day offered is 130 years before 29 February, on the 28th: the days and months before it
        // cannot be chosen.
        click("profile-personalization-birth-date");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("birth-date-year") != nullptr; }));
        choose("birth-date-year", 130);
        // The range starts on 28 February 1894, since that year has no 29th: January is closed,
        // February is open, and in it index 26, the 27th, is closed while index 27, the 28th, is
        // open.
        EXPECT_FALSE(offered("birth-date-month", 0));
        EXPECT_TRUE(offered("birth-date-month", 1));
        EXPECT_FALSE(offered("birth-date-day", 26));
        EXPECT_TRUE(offered("birth-date-day", 27));
        // Tries two closed entries: the picker must refuse them and stay on 28 February 1894.
        choose("birth-date-month", 0);
        choose("birth-date-day", 0);
        EXPECT_EQ(named("birth-date-month")->property("currentText").toString(), "02");
        click("birth-date-choose");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("birth-date-dialog") == nullptr; }));
        EXPECT_EQ(textOf("profile-personalization-birth-date"), "28/02/1894");

        // Today is the last day offered, and can be picked.
        click("profile-personalization-birth-date");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("birth-date-year") != nullptr; }));
        choose("birth-date-year", 0);
        // In the year of today the list is closed after the current month, so March cannot be
        // chosen.
        EXPECT_FALSE(offered("birth-date-month", 2));
        choose("birth-date-month", 1);
        // Index 28 is the 29th, which is today itself; the upper end of the range is included.
        choose("birth-date-day", 28);
        click("birth-date-choose");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("birth-date-dialog") == nullptr; }));
        EXPECT_EQ(textOf("profile-personalization-birth-date"), "29/02/2024");

        api->queue("set_profile_personalization", Reply::of(qv::Json::object()));
        click("profile-personalization-save");
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return api->count("set_profile_personalization") == 1; }));
        // Sent as a plain calendar date without time or zone, and equal in all three passes.
        EXPECT_EQ(api->calls().back().fields["personalization"]["birth_date"], "2024-02-29");
        // The button is locked during the save; its return shows that the reply has been handled
        // before the notice is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { pump(); return named("profile-personalization-save")->property("enabled").toBool(); }));
        EXPECT_EQ(QvNavigator::of(named("profile-personalization-save"))->notice(),
                  QStringLiteral("Confidentialité du profil enregistrée."));
        // Sets the count of saves back, so that the wait for exactly one works in the next pass.
        api->clearCalls();
    }
    // Gives the real date back to the editor; the fixed one is process-wide and would reach later
    // tests.
    qv::profile::ProfilePersonalizationEditorState::setToday(std::nullopt);
    qv::profile::ProfileEditing::setController(nullptr);
    if (formerZone.isNull())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", formerZone.constData(), 1);
    ::tzset();
}

// The header shows the member's banner over the gradient, and a new banner as soon as the member carries it.
TEST_F(SettingsPageView, TheProfileHeaderShowsTheMembersBanner)
{
    // Stands for the media provider, which would fetch the picture from the server.
    class Pictures : public QQuickImageProvider
    {
    public:
        // The Image type makes Qt ask requestImage() for the picture, so no request has to be
        // scripted for it.
        Pictures() : QQuickImageProvider(QQuickImageProvider::Image) {}
        QImage requestImage(const QString&, QSize* size, const QSize&) override
        {
            // The size does not depend on the id asked for: any address gives a picture, so the
            // test turns on whether the header asks for one.
            QImage picture(300, 100, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            *size = picture.size();
            return picture;
        }
    };
    // The engine takes ownership of the provider. It has to be registered before load(), because
    // the header may ask for its picture as soon as it is built.
    qmlEngine.addImageProvider(QStringLiteral("qvmedia"), new Pictures);
    load(1280);
    const auto banner = [this] {
        QQuickItem* found = item(QStringLiteral("settings-profile-banner"));
        return found && found->isVisible();
    };
    // Leaves time for a picture to load, so that the absence of the banner means more than "not
    // yet".
    QTest::qWait(50);
    settle();
    EXPECT_FALSE(banner());

    // The upload of a banner: the reply's member carries it.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("banniere.jpg"));
    // A real picture file is written because the upload reads it from disk.
    ASSERT_TRUE(QImage(300, 100, QImage::Format_RGB32).save(file));
    qv::Json user = userJson();
    user["banner_path"] = "uploads/chat/banniere.jpg";
    api->queue("upload", Reply::of(qv::Json{{"user", user}}));
    start(controller->uploadProfileMedia(file, false));
    settle();
    // The page builds its source from the banner path of the controller's new member, with the
    // server's address, in the form the media provider expects.
    EXPECT_EQ(page->bannerSource(), qvMediaImageProvider(controller->server().transport(), QStringLiteral("uploads/chat/banniere.jpg")));
    // Pictures load in the background, so the banner is waited for and not expected at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return banner(); }));
}

// launchPanelTask runs a coroutine for a panel and calls back at its end. This checks the three
// endings: normal, with an exception, and after the panel is gone.
TEST(SettingsPanelTaskTest, TheBusyFlagClearsWhateverTheWorkEndsWithWhileThePanelExists)
{
    qv::FakeClock clock;
    QObject panel;
    int cleared = 0;
    // The clock is a parameter and not a capture: a coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object.
    auto failing = [](qv::Clock* waitOn) -> QCoro::Task<void> {
        co_await waitOn->sleep(10);
        throw std::runtime_error("storage refused");
    };
    auto quiet = [](qv::Clock* waitOn) -> QCoro::Task<void> { co_await waitOn->sleep(10); };
    launchPanelTask(&panel, failing(&clock), [&cleared] { ++cleared; });
    launchPanelTask(&panel, quiet(&clock), [&cleared] { ++cleared; });
    // Both tasks wait on the clock, so neither callback may have run yet.
    EXPECT_EQ(cleared, 0);
    clock.advance(10);
    // At 10 ms one task throws and the other returns; both callbacks have run, and the exception
    // does not come out of advance().
    EXPECT_EQ(cleared, 2);

    // A panel gone before the end is left alone.
    auto gone = std::make_unique<QObject>();
    launchPanelTask(gone.get(), failing(&clock), [&cleared] { ++cleared; });
    // The panel dies while its task still waits. The task then ends with an exception and finds no
    // panel: the callback is not made, and the count stays at 2.
    gone.reset();
    clock.advance(10);
    EXPECT_EQ(cleared, 2);
}
