/*
 * Builds the settings page: a fixed table of panels is filtered and completed for the signed-in
 * member, grouped into sections, and offered to QML as lists and card rows. The constructor
 * creates one model per panel from the services in its environment and wires their signals. A
 * controller change runs rebuild(), which remakes the layout; streamer mode, study mode and
 * selection changes only emit changed(), after which the views read the values again. The
 * remaining methods start actions such as signing out or opening a web page, and report failures
 * to open an address through notice().
 */
#include "ui/settings/settings_page_model.h"
#include "ui/settings/game_activity_settings.h"

#include "core/app_version.h"
#include "core/desktop_system.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_manager.h"
#include "services/media/media_image_provider.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/preferences/study_mode_service.h"
#include "state/app_controller.h"
#include "ui/settings/app_icon_settings_model.h"
#include "ui/settings/custom_sound_settings_model.h"
#include "ui/settings/interface_preference_models.h"
#include "ui/settings/settings_panel_task.h"
#include "ui/settings/update_settings_panel_model.h"
#include "ui/settings/windows_startup_setting_model.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace qv::settings {
namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
SettingsPageEnvironment& defaultEnvironment()
{
    static SettingsPageEnvironment environment;
    return environment;
}

// One line of the panel table. The pointers refer to string literals, so the rows own no text.
struct PanelRow
{
    // Identity of the panel, also used as the key of its card row.
    const char* id;
    // A French translation key, not yet translated text; the same goes for the subtitle.
    const char* title;
    const char* subtitle;
    // The streamer-mode category that can mask this panel; a panel without one is never masked.
    std::optional<StreamerSensitiveKind> kind;
};

constexpr auto personal = StreamerSensitiveKind::personal;

// The page's panels in their fixed order; the order decides the order within each section. The subtitles
// of "Discord" and "Mon équipe Quorvane" follow the member (see children()).
const std::vector<PanelRow>& panelRows()
{
    // Built once and then shared. The ids "invite-codes", "discord", "team" and "startup" are
    // compared as text in children() and panels(), so renaming one here means changing it there
    // too. The empty subtitles are filled in children().
    static const std::vector<PanelRow> rows{
        {"profile", QV_TR_KEY("Votre profil"), QV_TR_KEY("Identité, présence et personnalisation"), std::nullopt},
        {"study", QV_TR_KEY("Mode étude"),
         QV_TR_KEY("Un espace privé pour vos classes et vos révisions. Désactivé par défaut."), std::nullopt},
        {"passkeys", QV_TR_KEY("Passkeys"),
         QV_TR_KEY("Connexion sécurisée avec Windows Hello, Face ID ou une clé compatible."), personal},
        {"profile-theme", QV_TR_KEY("Thème du profil"), QV_TR_KEY("Votre fiche, distincte du thème de l’application."),
         std::nullopt},
        {"birthday", QV_TR_KEY("Anniversaire et localisation"), QV_TR_KEY("Informations facultatives, privées par défaut."),
         personal},
        {"connections", QV_TR_KEY("Connexions"), QV_TR_KEY("Vos comptes de jeux, réseaux et plateformes."), personal},
        {"spotify", QV_TR_KEY("Spotify"), QV_TR_KEY("Une association autorisée, avec partage de l’écoute facultatif."),
         personal},
        {"game-activity", QV_TR_KEY("Activité de jeu"),
         QV_TR_KEY("Choisissez les applications que les membres peuvent voir."), std::nullopt},
        {"theme", QV_TR_KEY("Apparence"), QV_TR_KEY("Le thème est appliqué immédiatement à toute l’application."),
         std::nullopt},
        {"language", QV_TR_KEY("Langue de l’application"), QV_TR_KEY("Ce choix s’applique uniquement à cet appareil."),
         std::nullopt},
        {"motion", QV_TR_KEY("Animations de l’interface"),
         QV_TR_KEY("La réduction des animations de votre appareil reste prioritaire."), std::nullopt},
        {"scale", QV_TR_KEY("Taille de l’interface"),
         QV_TR_KEY("Agrandissez les menus, les boutons et les panneaux sur cet appareil."), std::nullopt},
        {"app-icon", QV_TR_KEY("Icône de l’application"),
         QV_TR_KEY("Le logo Quorvane original, avec différents fonds colorés."), std::nullopt},
        {"theme-editor", QV_TR_KEY("Éditeur de thème"), QV_TR_KEY("Un thème personnel enregistré sur cet appareil."),
         std::nullopt},
        {"messages", QV_TR_KEY("Messages"),
         QV_TR_KEY("Réglez votre confort de lecture. La police de chaque message reste celle choisie par son auteur."),
         std::nullopt},
        {"startup", QV_TR_KEY("Démarrage Windows"),
         qv::namingSystem(qv::kDesktopSystem, QV_TR_KEY("Choisissez si Quorvane se lance avec votre session Windows."),
                          QV_TR_KEY("Choisissez si Quorvane se lance avec votre session Linux.")),
         std::nullopt},
        {"server-tag", QV_TR_KEY("Tag de serveur"), QV_TR_KEY("Affichez un tag et son icône à côté de votre pseudo."),
         std::nullopt},
        {"entrance-sound", QV_TR_KEY("Son d’entrée en vocal"),
         QV_TR_KEY("Votre son et son volume, partagés avec les membres présents."), std::nullopt},
        {"scheduled", QV_TR_KEY("Messages programmés"), QV_TR_KEY("Consultez, modifiez et annulez les envois prévus."),
         std::nullopt},
        {"sounds", QV_TR_KEY("Notifications et sons"),
         QV_TR_KEY("Des fichiers audio distincts signalent les messages, le vocal, le micro et le partage."),
         std::nullopt},
        {"discord", QV_TR_KEY("Discord"), "", personal},
        {"invite-codes", QV_TR_KEY("Codes d’invitation"), QV_TR_KEY("Gérez les codes requis pour créer un compte Quorvane."),
         StreamerSensitiveKind::invites},
        {"chat-features", QV_TR_KEY("Fonctions des discussions"), QV_TR_KEY("Les ajouts de cette version côté discussion."),
         std::nullopt},
        {"team", QV_TR_KEY("Mon équipe Quorvane"), "", std::nullopt},
        {"calls", QV_TR_KEY("Appels et partage"),
         QV_TR_KEY("Micro, webcam et partage d’écran sont demandés uniquement quand vous les activez."), std::nullopt},
        {"legal", QV_TR_KEY("Documents légaux"),
         QV_TR_KEY("Consultez les règles d’utilisation et la manière dont vos données sont traitées."), std::nullopt},
        {"account", QV_TR_KEY("Compte, stickers et assistance"),
         QV_TR_KEY("Gérez vos appareils, vos packs personnels et vos signalements de bugs."), std::nullopt},
        {"about", QV_TR_KEY("À propos et mises à jour"), QV_TR_KEY("Version installée, disponibilité et diagnostic."),
         std::nullopt},
        {"streamer", QV_TR_KEY("Mode streamer"), QV_TR_KEY("Masquage local pendant vos captures et partages d’écran."),
         std::nullopt},
        {"resource-saving", QV_TR_KEY("Économie de ressources"),
         QV_TR_KEY("Moins d’activité lorsque la fenêtre est masquée, sans modifier les appels, le micro ou les notifications système."),
         std::nullopt},
    };
    return rows;
}


} // namespace

const QString SettingsPageModel::passkeysFailedMessage = QStringLiteral(QV_TR_KEY("Impossible d’ouvrir le navigateur."));
const QString SettingsPageModel::documentFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’ouvrir ce document pour le moment."));

// Affects pages created afterwards; an existing page works on its own copy.
void SettingsPageModel::setDefaultEnvironment(SettingsPageEnvironment environment)
{
    defaultEnvironment() = std::move(environment);
}

SettingsPageModel::SettingsPageModel(QObject* parent) : SettingsPageModel(defaultEnvironment(), parent) {}

SettingsPageModel::SettingsPageModel(SettingsPageEnvironment environment, QObject* parent)
    : QObject(parent), _environment(std::move(environment))
{
    // The defaults come first because the models below receive the clock by reference and the
    // opener by value. openPasskeys() and openDocument() also call openUrl without testing it.
    if (!_environment.clock)
        _environment.clock = &Clock::system();
    if (!_environment.openUrl)
        _environment.openUrl = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    Clock& clock = *_environment.clock;
    AppController* controller = _environment.controller;

    // The models in this group are created whatever the environment holds. Game activity, the
    // update panel and custom sounds exist only when their source does.
    _motion = std::make_unique<MotionSettingsModel>(_environment.motion);
    _interfaceScale = std::make_unique<InterfaceScaleSettingsModel>(_environment.interfaceScale);
    _streamer = std::make_unique<StreamerSettingsModel>(_environment.streamerMode);
    _appIcon = std::make_unique<AppIconSettingsModel>(_environment.appIcons, clock);
    _theme = std::make_unique<AppThemeChoiceModel>(controller, _environment.personalTheme);
    _textSize = std::make_unique<MessageTextSizeModel>(controller);
    _notificationSounds = std::make_unique<NotificationSoundsModel>(_environment.notifications, _environment.sound);
    // The service address is read once here, and is an empty URL without a controller.
    _discord = std::make_unique<DiscordLinkModel>(controller, clock, _environment.openUrl, serviceBase(),
                                                  _environment.discordAuthorizationHost);
    if (controller) {
        // The callback holds a QPointer, so it answers false once the controller is gone. It is
        // true only for a signed-in member whose presence is "invisible".
        const QPointer<AppController> owner(controller);
        _gameActivity = std::make_unique<GameActivitySettingsModel>(&controller->gameActivity(), [owner] {
            return owner && owner->user() && owner->user()->presenceStatus() == QLatin1String("invisible");
        });
    }
    if (_environment.updates) {
        UpdateSettingsPanelPlatform platform;
        platform.openUrl = _environment.openUrl;
        // The callback lets the panel ask mayRestart() at the moment it needs the answer, instead
        // of keeping an old one.
        _updatePanel = std::make_unique<UpdateSettingsPanelModel>(
            _environment.updates, [this] { return mayRestart(); }, std::move(platform));
    }
    if (_environment.sound) {
        _customSounds = std::make_unique<CustomSoundSettingsModel>(_environment.sound, _environment.pickSoundFile, clock);
        _customSounds->setExpanded(true);
    }
    // The list holds plain QObject pointers, so the connection uses signal names matched at run
    // time. Renaming notice(QString) in one of these models would still compile, but its messages
    // would no longer reach the page.
    for (QObject* panel : std::initializer_list<QObject*>{_interfaceScale.get(), _theme.get(), _notificationSounds.get(),
                                                          _discord.get()}) {
        connect(panel, SIGNAL(notice(QString)), this, SIGNAL(notice(QString)));
    }

    if (controller) {
        // The member, administrator rights and team all feed the layout, so it is remade and not
        // merely announced.
        connect(controller, &AppController::changed, this, &SettingsPageModel::rebuild);
        // Sending and calls are the two things mayRestart() looks at. The panel is refreshed on
        // each of these signals so that its restart offer does not stay out of date.
        connect(controller, &AppController::sendingChanged, this, [this] {
            if (_updatePanel)
                _updatePanel->refresh();
        });
        connect(&controller->callManager(), &CallManager::changed, this, [this] {
            if (_updatePanel)
                _updatePanel->refresh();
        });
        connect(&controller->resourceSaving(), &ResourceSavingService::changed, this, &SettingsPageModel::changed);
    }
    // No rebuild is needed: panels() works out the masks each time it is read.
    if (_environment.streamerMode)
        connect(_environment.streamerMode, &StreamerModeService::changed, this, &SettingsPageModel::changed);
    if (_environment.study)
        connect(_environment.study, &StudyModeService::changed, this, &SettingsPageModel::changed);
    // A page made again for the same member shows the section it showed.
    if (_environment.shownSection && controller && controller->user()
        && _environment.shownSection->userId == controller->user()->id())
        _selected = _environment.shownSection->id;
    // The Discord subtitle follows the link's state.
    connect(_discord.get(), &DiscordLinkModel::changed, this, &SettingsPageModel::changed);
    // Every change of the page goes through changed(); the cards follow it by diff, before the views hear of it.
    connect(this, &SettingsPageModel::changed, this, &SettingsPageModel::_refreshCardRows);
    // Comes last, so that the connection to _refreshCardRows() is already in place and the first
    // layout also fills the cards.
    rebuild();
}

// The role order must match the order of the values pushed in _refreshCardRows().
SettingsPanelRowsModel::SettingsPanelRowsModel(QObject* parent)
    : KeyedListModel({"panelId", "panelTitle", "panelSubtitle", "panelSubtitleName", "panelMasked"}, parent)
{
}

// Derives the cards from panels(), so masks and shown titles are decided in one place. Each row is
// keyed by panel id, which lets applyRows() match old and new cards.
void SettingsPageModel::_refreshCardRows()
{
    std::vector<qv::KeyedListModel::Row> rows;
    for (const QVariant& entry : panels()) {
        const QVariantMap panel = entry.toMap();
        const QString id = panel.value(QStringLiteral("id")).toString();
        // The values follow the role order: id, title, subtitle, subtitle name, masked.
        rows.push_back({id,
                        {id, panel.value(QStringLiteral("title")), panel.value(QStringLiteral("subtitle")),
                         panel.value(QStringLiteral("subtitleName")), panel.value(QStringLiteral("masked"))}});
    }
    _cardRows.applyRows(std::move(rows));
}

SettingsPageModel::~SettingsPageModel() = default;

// Produces the flat list that organizeSettings() groups. Each element is either a panel with an
// empty id or, for the last two, an id without a panel.
std::vector<SettingsElement> SettingsPageModel::children() const
{
    const AppController* controller = _environment.controller;
    const std::optional<QvUser> user = controller ? controller->user() : std::nullopt;
    const bool admin = user && user->isAdmin();
    std::vector<SettingsElement> list;
    for (const PanelRow& row : panelRows()) {
        const QString id = QString::fromLatin1(row.id);
        // Without a signed-in member admin is false, so the invitation codes are left out then as
        // well.
        if (id == u"invite-codes" && !admin)
            continue;
        SettingsPanelEntry panel{id, QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle), row.kind};
        if (id == u"discord")
            panel.subtitle = _discord->subtitle();
        else if (id == u"team")
            panel.subtitle = hasTeam() ? QStringLiteral(QV_TR_KEY("Votre badge d’équipe est affiché avant les autres badges."))
                                       : QStringLiteral(QV_TR_KEY("Répondez au questionnaire pour rejoindre Aurore, Nova ou Forge."));
        // The panel is moved from, so its subtitle has to be final before this line.
        list.push_back({std::move(panel), {}});
    }
    // These two are not cards: they have no title, subtitle or mask, only an id.
    list.push_back({std::nullopt, QStringLiteral("sign-out")});
    list.push_back({std::nullopt, QStringLiteral("version")});
    return list;
}

// Must run whenever something children() reads has to reach the layout; emitting changed() alone
// shows the layout as it was.
void SettingsPageModel::rebuild()
{
    _layout = organizeSettings(children());
    emit changed();
}

// Copies id, title and icon into maps, so QML keeps no pointer to a section when the layout is
// replaced.
QVariantList SettingsPageModel::sections() const
{
    QVariantList list;
    for (const SettingsSection* section : visibleSettingsSections(_layout)) {
        list.push_back(QVariantMap{{QStringLiteral("id"), section->id},
                                   {QStringLiteral("title"), section->title},
                                   {QStringLiteral("icon"), section->icon}});
    }
    return list;
}

// Resolves the wanted id against the present layout. The result can differ from _selected, which
// select() stores without checking that such a section exists; no section at all gives an empty
// string.
QString SettingsPageModel::currentSectionId() const
{
    const SettingsSection* section = currentSettingsSection(_layout, _selected);
    return section ? section->id : QString();
}

// Uses the same lookup as currentSectionId(), so both describe the same section; the map is empty
// when there is none.
QVariantMap SettingsPageModel::currentSection() const
{
    const SettingsSection* section = currentSettingsSection(_layout, _selected);
    if (!section)
        return {};
    return {{QStringLiteral("id"), section->id},
            {QStringLiteral("title"), section->title},
            {QStringLiteral("icon"), section->icon}};
}

std::optional<StreamerSensitiveKind> SettingsPageModel::kindOf(const SettingsPanelEntry& panel) const
{
    return panel.streamerKind;
}

// Lists the cards of the current section, or nothing when there is none.
QVariantList SettingsPageModel::panels() const
{
    const SettingsSection* section = currentSettingsSection(_layout, _selected);
    QVariantList list;
    if (!section)
        return list;
    for (const SettingsPanelEntry& panel : section->panels) {
        const std::optional<StreamerSensitiveKind> kind = kindOf(panel);
        // Needs a category, a streamer service and that service protecting the category. For
        // example, "passkeys" is masked while personal data is protected, whereas "language" has
        // no category and stays visible.
        const bool masked = kind && _environment.streamerMode && _environment.streamerMode->protects(*kind);
        // The start-up panel keeps its identity title and shows the one that names this system.
        const QString shownTitle = panel.id == u"startup" ? WindowsStartupTexts::titleFor(qv::kDesktopSystem) : panel.title;
        list.push_back(QVariantMap{{QStringLiteral("id"), panel.id},
                                   {QStringLiteral("title"), shownTitle},
                                   {QStringLiteral("subtitle"), panel.subtitle},
                                   {QStringLiteral("subtitleName"), panel.id == u"discord" ? _discord->username() : QString()},
                                   {QStringLiteral("masked"), masked}});
    }
    return list;
}

// These names serve both as the list of permitted documents and as addresses relative to the
// service base.
QStringList SettingsPageModel::legalDocuments()
{
    return {QStringLiteral("conditions.html"), QStringLiteral("confidentialite.html"), QStringLiteral("status.html")};
}

// An installed version of 1.2.3 gives "Quorvane • Version 1.2.3".
QString SettingsPageModel::versionLine()
{
    return QStringLiteral(QV_AS_WRITTEN("Quorvane • Version %1")).arg(QString::fromLatin1(kInstalledVersion));
}

// Empty without a controller or a signed-in member, as are the e-mail, status and colour below.
QString SettingsPageModel::userName() const
{
    const AppController* c = _environment.controller;
    return c && c->user() ? c->user()->username() : QString();
}

QString SettingsPageModel::email() const
{
    const AppController* c = _environment.controller;
    return c && c->user() ? c->user()->email() : QString();
}

QString SettingsPageModel::customStatus() const
{
    const AppController* c = _environment.controller;
    // A member without a custom status gives an empty string, the same as no member.
    return c && c->user() ? c->user()->customStatus().value_or(QString()) : QString();
}

QString SettingsPageModel::profileColor() const
{
    const AppController* c = _environment.controller;
    return c && c->user() ? c->user()->profileColor() : QString();
}

QUrl SettingsPageModel::bannerSource() const
{
    const AppController* c = _environment.controller;
    // A missing path and an empty one both mean no banner and give an empty URL.
    if (!c || !c->user() || !c->user()->bannerPath() || c->user()->bannerPath()->isEmpty())
        return {};
    return qvMediaImageProvider(c->server().transport(), *c->user()->bannerPath());
}

bool SettingsPageModel::emailMasked() const
{
    // The address belongs to the same personal category as the passkeys and connections panels, so
    // they are masked together.
    return _environment.streamerMode && _environment.streamerMode->protects(StreamerSensitiveKind::personal);
}

bool SettingsPageModel::studyEnabled() const
{
    // On only for the signed-in member's own flag.
    const AppController* c = _environment.controller;
    if (!_environment.study || !c || !c->user())
        return false;
    // A flag loaded for account 7 reads as off while member 9 is signed in.
    return _environment.study->enabled() && _environment.study->account() == c->user()->id();
}

bool SettingsPageModel::resourceSavingEnabled() const
{
    return _environment.controller && _environment.controller->resourceSavingEnabled();
}

// Data that is not an object, has no "my_team" or holds null there counts as no team. The result
// chooses the subtitle of the team panel.
bool SettingsPageModel::hasTeam() const
{
    if (!_environment.controller)
        return false;
    const qv::Json& teams = _environment.controller->communityTeams();
    if (!teams.is_object())
        return false;
    const auto team = teams.find("my_team");
    return team != teams.end() && !team->is_null();
}

QObject* SettingsPageModel::motion() const { return _motion.get(); }
QObject* SettingsPageModel::interfaceScale() const { return _interfaceScale.get(); }
QObject* SettingsPageModel::streamer() const { return _streamer.get(); }
QObject* SettingsPageModel::appIcon() const { return _appIcon.get(); }
QObject* SettingsPageModel::theme() const { return _theme.get(); }
QObject* SettingsPageModel::textSize() const { return _textSize.get(); }
QObject* SettingsPageModel::notificationSounds() const { return _notificationSounds.get(); }
QObject* SettingsPageModel::discord() const { return _discord.get(); }
// Null without a controller. Likewise the update panel is null without an update service, and
// custom sounds without a sound service.
QObject* SettingsPageModel::gameActivity() const { return _gameActivity.get(); }
QObject* SettingsPageModel::updatePanel() const { return _updatePanel.get(); }
QObject* SettingsPageModel::customSounds() const { return _customSounds.get(); }

// Ignores an empty id and stores any other as given. The layout does not depend on the selection,
// so changed() is enough and no rebuild is made.
void SettingsPageModel::select(const QString& id)
{
    if (id.isEmpty())
        return;
    _selected = id;
    const AppController* controller = _environment.controller;
    if (_environment.shownSection && controller && controller->user())
        *_environment.shownSection = {controller->user()->id(), id};
    emit changed();
}

void SettingsPageModel::setStudyEnabled(bool enabled)
{
    // Without a study service the request is dropped. The callback emits changed() so that QML
    // reads studyEnabled() again instead of trusting the position of its own switch.
    if (_environment.study)
        launchPanelTask(this, _environment.study->setEnabled(enabled), [this] { emit changed(); });
}

void SettingsPageModel::setResourceSavingEnabled(bool enabled)
{
    if (_environment.controller)
        launchPanelTask(this, _environment.controller->setResourceSavingEnabled(enabled), [this] { emit changed(); });
}

// Base for the passkeys page, the legal documents and the Discord link; an empty URL without a
// controller.
QUrl SettingsPageModel::serviceBase() const
{
    return _environment.controller ? _environment.controller->server().transport().baseUri() : QUrl();
}

QUrl SettingsPageModel::passkeysAddress() const
{
    // Resolving replaces whatever follows the last slash of the base path: /quorvane/ gives
    // /quorvane/app.html, but /quorvane gives /app.html. The query then reads settings=passkeys.
    QUrl address = serviceBase().resolved(QUrl(QStringLiteral("app.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("settings"), QStringLiteral("passkeys"));
    address.setQuery(query);
    return address;
}

void SettingsPageModel::openPasskeys()
{
    // The opener's false result is the only failure noticed here; what happens later in the
    // browser is not followed.
    if (!_environment.openUrl(passkeysAddress()))
        emit notice(passkeysFailedMessage);
}

void SettingsPageModel::openDocument(const QString& name)
{
    // Only the three documents: the name never comes from outside, but it is checked all the same.
    if (!legalDocuments().contains(name))
        return;
    if (!_environment.openUrl(serviceBase().resolved(QUrl(name))))
        emit notice(documentFailedMessage);
}

void SettingsPageModel::leaveTeam()
{
    if (!_environment.controller)
        return;
    // Page and controller are parameters and not captures, because the coroutine's frame keeps its
    // own copies of parameters while the lambda object ends with this function.
    auto leave = [](QPointer<SettingsPageModel> page, QPointer<AppController> controller) -> QCoro::Task<void> {
        try {
            co_await controller->leaveCommunityTeam();
        } catch (const QvApiException& failure) {
            // The page may have been closed during the request, so its pointer is tested before
            // the message is sent. After a success nothing is emitted here; the page follows the
            // controller's changed() signal.
            if (page)
                emit page->notice(failure.message());
        }
    };
    launchPanelTask(this, leave(this, _environment.controller));
}

void SettingsPageModel::signOut()
{
    if (_environment.controller)
        launchPanelTask(this, _environment.controller->logout());
}

// Refuses a restart during a call or while something is being sent. Without a controller there is
// neither, so the answer is true. A further condition here would also need a signal in the
// constructor that refreshes the update panel.
bool SettingsPageModel::mayRestart() const
{
    const AppController* controller = _environment.controller;
    if (!controller)
        return true;
    return !controller->callManager().call() && !controller->sending();
}

} // namespace qv::settings
