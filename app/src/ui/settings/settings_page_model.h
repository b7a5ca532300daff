#pragma once
// The settings section of the home window: the member's panels in their fixed order, sorted into the
// workspace's sections by title, the section shown, what streamer mode masks, the footer, and the panels the
// page implements itself (through the small panel models it owns). QML lays out the wide and narrow forms.
#include "core/clock.h"
#include "state/list_models/keyed_list_model.h"
#include "ui/settings/account_panels.h"
#include "ui/settings/settings_workspace.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppController;
class AppIconService;
class AppMotionService;
class InterfaceScaleService;
class NativeUpdateService;
class NotificationService;
class PersonalThemeService;
class SoundService;
class StreamerModeService;
class StudyModeService;
class UpdateSettingsPanelModel;
class CustomSoundSettingsModel;

namespace qv::settings {

class AppIconSettingsModel;
class InterfaceScaleSettingsModel;
class MotionSettingsModel;
class StreamerSettingsModel;
class GameActivitySettingsModel;

// What the page reads and acts through; every member may be none in tests that do not need it.
struct SettingsPageEnvironment
{
    AppController* controller = nullptr;
    // The session's clock: the Discord link's waits and the icon check's limit run on it.
    Clock* clock = nullptr;
    StreamerModeService* streamerMode = nullptr;
    AppMotionService* motion = nullptr;
    InterfaceScaleService* interfaceScale = nullptr;
    PersonalThemeService* personalTheme = nullptr;
    AppIconService* appIcons = nullptr;
    SoundService* sound = nullptr;
    NotificationService* notifications = nullptr;
    StudyModeService* study = nullptr;
    NativeUpdateService* updates = nullptr;
    // The browser, outside the application.
    UrlLauncher openUrl;
    // The host of Discord's authorisation pages (a built-in setting).
    QString discordAuthorizationHost;
    // Where the shown section is kept across the page's reloads (a language or theme change remakes the home's
    // views): the member and the section; none keeps nothing.
    struct ShownSection
    {
        qint64 userId = 0;
        QString id;
    };
    std::shared_ptr<ShownSection> shownSection;
    // The file dialog of the custom sounds panel.
    std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)> pickSoundFile;
};

// The shown section's cards, keyed by panel id. Roles: panelId, panelTitle, panelSubtitle, panelSubtitleName,
// panelMasked.
class SettingsPanelRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit SettingsPanelRowsModel(QObject* parent = nullptr);
};

class SettingsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The visible sections [{id, title, icon}] (titles are French keys) and the one shown.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString currentSectionId READ currentSectionId NOTIFY changed)
    Q_PROPERTY(QVariantMap currentSection READ currentSection NOTIFY changed)
    // The shown section's panels [{id, title, subtitle, subtitleName, masked}]; `masked` while streamer mode
    // protects the panel's kind.
    Q_PROPERTY(QVariantList panels READ panels NOTIFY changed)
    // The same panels as rows updated by diff: a panel masked or its subtitle changed changes that card's roles,
    // and the page keeps its cards (and what they show) across a refresh of the session.
    Q_PROPERTY(QObject* cardRows READ cardRows CONSTANT)
    // The elements below the divider: "sign-out", "version".
    Q_PROPERTY(QStringList footer READ footer NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // The three legal documents: "conditions.html", "confidentialite.html", "status.html".
    Q_PROPERTY(QStringList legalDocuments READ legalDocuments CONSTANT)
    // Profile header.
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString customStatus READ customStatus NOTIFY changed)
    Q_PROPERTY(QString profileColor READ profileColor NOTIFY changed)
    // The member's banner through the media provider; empty without one.
    Q_PROPERTY(QUrl bannerSource READ bannerSource NOTIFY changed)
    Q_PROPERTY(bool emailMasked READ emailMasked NOTIFY changed)
    Q_PROPERTY(bool studyEnabled READ studyEnabled NOTIFY changed)
    Q_PROPERTY(bool resourceSavingEnabled READ resourceSavingEnabled NOTIFY changed)
    Q_PROPERTY(bool hasTeam READ hasTeam NOTIFY changed)
    Q_PROPERTY(QObject* motion READ motion CONSTANT)
    Q_PROPERTY(QObject* interfaceScale READ interfaceScale CONSTANT)
    Q_PROPERTY(QObject* streamer READ streamer CONSTANT)
    Q_PROPERTY(QObject* appIcon READ appIcon CONSTANT)
    Q_PROPERTY(QObject* theme READ theme CONSTANT)
    Q_PROPERTY(QObject* textSize READ textSize CONSTANT)
    Q_PROPERTY(QObject* notificationSounds READ notificationSounds CONSTANT)
    Q_PROPERTY(QObject* discord READ discord CONSTANT)
    Q_PROPERTY(QObject* updatePanel READ updatePanel CONSTANT)
    Q_PROPERTY(QObject* customSounds READ customSounds CONSTANT)
    Q_PROPERTY(QObject* gameActivity READ gameActivity CONSTANT)

public:
    static const QString passkeysFailedMessage;
    static const QString documentFailedMessage;

    // From QML: over the application's environment (setDefaultEnvironment).
    explicit SettingsPageModel(QObject* parent = nullptr);
    explicit SettingsPageModel(SettingsPageEnvironment environment, QObject* parent = nullptr);
    ~SettingsPageModel() override;

    static void setDefaultEnvironment(SettingsPageEnvironment environment);

    // The page's list: the panels in their fixed order, then the footer's elements.
    std::vector<SettingsElement> children() const;
    const SettingsWorkspaceLayout& layout() const { return _layout; }

    QVariantList sections() const;
    QString currentSectionId() const;
    QVariantMap currentSection() const;
    QVariantList panels() const;
    SettingsPanelRowsModel* cardRows() { return &_cardRows; }
    QStringList footer() const { return _layout.footer; }
    static QString versionLine();
    static QStringList legalDocuments();
    QString userName() const;
    QString email() const;
    QString customStatus() const;
    QString profileColor() const;
    QUrl bannerSource() const;
    bool emailMasked() const;
    bool studyEnabled() const;
    bool resourceSavingEnabled() const;
    bool hasTeam() const;
    QObject* motion() const;
    QObject* interfaceScale() const;
    QObject* streamer() const;
    QObject* appIcon() const;
    QObject* theme() const;
    QObject* textSize() const;
    QObject* notificationSounds() const;
    QObject* discord() const;
    QObject* updatePanel() const;
    QObject* customSounds() const;
    QObject* gameActivity() const;

    // Wide (navigation column) from 900 logical pixels, narrow (section picker) below.
    Q_INVOKABLE static bool isWide(double width) { return width >= wideSettingsWidth; }
    // Shows a section; an empty id (an empty choice of the picker) is ignored.
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void setStudyEnabled(bool enabled);
    Q_INVOKABLE void setResourceSavingEnabled(bool enabled);
    // "Gérer dans le navigateur": the server's "app.html" with the single query settings=passkeys.
    Q_INVOKABLE void openPasskeys();
    QUrl passkeysAddress() const;
    // "conditions.html", "confidentialite.html" or "status.html" on the server's base address.
    Q_INVOKABLE void openDocument(const QString& name);
    // "Quitter mon équipe", without confirmation.
    Q_INVOKABLE void leaveTeam();
    // "Se déconnecter", without confirmation.
    Q_INVOKABLE void signOut();
    // Whether the application may restart now: no call, ringing or active, and no message being sent.
    bool mayRestart() const;

signals:
    void changed();
    // A French key (or a server's message as it came) shown for 4 seconds while the page is shown.
    void notice(const QString& text);

private:
    void rebuild();
    QUrl serviceBase() const;
    std::optional<StreamerSensitiveKind> kindOf(const SettingsPanelEntry& panel) const;

    SettingsPageEnvironment _environment;
    SettingsWorkspaceLayout _layout;
    std::optional<QString> _selected;
    std::unique_ptr<MotionSettingsModel> _motion;
    std::unique_ptr<InterfaceScaleSettingsModel> _interfaceScale;
    std::unique_ptr<StreamerSettingsModel> _streamer;
    std::unique_ptr<AppIconSettingsModel> _appIcon;
    std::unique_ptr<AppThemeChoiceModel> _theme;
    std::unique_ptr<MessageTextSizeModel> _textSize;
    std::unique_ptr<NotificationSoundsModel> _notificationSounds;
    std::unique_ptr<DiscordLinkModel> _discord;
    std::unique_ptr<GameActivitySettingsModel> _gameActivity;
    std::unique_ptr<UpdateSettingsPanelModel> _updatePanel;
    std::unique_ptr<CustomSoundSettingsModel> _customSounds;
    SettingsPanelRowsModel _cardRows;
    void _refreshCardRows();
};

} // namespace qv::settings
