#pragma once
// The state of the main window's root view: which page the phase shows, when the shell is rebuilt, the
// global keys, the restart through the host with its local fallback, and the Kestrive confirmation asked
// by the server client before a flagged message is sent again.
#include "core/desktop_system.h"
#include "core/shared_future.h"
#include "core/stale_guard.h"
#include "ui/shell/app_update_notice_model.h"
#include "ui/shell/auth_page_model.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/release_notes_navigator_observer.h"
#include "ui/shell/shell_session.h"
#include "ui/shell/startup_page_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApiTransport;
namespace quorvane::engine {
class BinaryMessenger;
}
class AppLanguage;
class QQuickWindow;
class QvNavigator;
class QvRoute;
class PersonalThemeService;
class ReleaseNotesService;
struct ReleaseNotesContent;

namespace qv::shell {

// The values whose change rebuilds the shell.
struct ShellKey {
    ShellPhase phase = ShellPhase::starting;
    std::optional<qint64> userId;
    std::optional<QString> userTheme;
    bool operator==(const ShellKey&) const = default;
};

struct KeyInput;

// The call engine's side of the global keys.
class ShellCallControls {
public:
    virtual ~ShellCallControls() = default;
    // The call-shortcut field is waiting for a key: no hotkey works meanwhile.
    virtual bool capturingShortcut() const = 0;
    virtual bool hasCallOrVoiceChannel() const = 0;
    virtual bool matchesMuteShortcut(const KeyInput& input) const = 0;
    virtual bool matchesDeafenShortcut(const KeyInput& input) const = 0;
    virtual bool pushToTalkEnabled() const = 0;
    // "control", "alt", anything else means Space.
    virtual QString pushToTalkKey() const = 0;
    virtual void toggleMute() = 0;
    virtual void toggleDeafen() = 0;
    virtual void setPushToTalkPressed(bool pressed) = 0;
};

// The host's answer to "restartApplication": done, or unavailable (no handler, or a platform error) in
// which case the application state is bootstrapped again instead. Other failures are thrown.
enum class HostRestartOutcome { restarted, unavailable };
using HostRestart = std::function<QCoro::Task<HostRestartOutcome>()>;

struct KeyInput {
    enum class Kind { down, repeat, up };
    KeyInput() = default;
    KeyInput(int key, Qt::KeyboardModifiers modifiers, Kind kind = Kind::down, bool focusInTextField = false,
             quint32 nativeScanCode = 0, quint32 nativeVirtualKey = 0)
        : key(key), modifiers(modifiers), kind(kind), focusInTextField(focusInTextField),
          nativeScanCode(nativeScanCode), nativeVirtualKey(nativeVirtualKey)
    {
    }
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    Kind kind = Kind::down;
    bool focusInTextField = false;
    // The event's native codes: they tell the left modifier keys from the right ones.
    quint32 nativeScanCode = 0;
    quint32 nativeVirtualKey = 0;
};

class RootViewModel : public QObject {
    Q_OBJECT
    // "startup", "deletion", "auth" or "home".
    Q_PROPERTY(QString page READ page NOTIFY shellChanged)
    Q_PROPERTY(int shellRevision READ shellRevision NOTIFY shellChanged)
    Q_PROPERTY(int frameRevision READ frameRevision NOTIFY frameChanged)
    Q_PROPERTY(QString themeName READ themeName NOTIFY shellChanged)
    // The palette of the shell: the personal theme when it is on, else the signed-in member's theme.
    Q_PROPERTY(QVariant palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY sessionChanged)
    // The home frame's notice: the last server error (a failed refresh while the server is gone, say) and
    // whether a refresh runs, which disables its "Réessayer".
    Q_PROPERTY(QString homeError READ homeError NOTIFY sessionChanged)
    Q_PROPERTY(bool homeRefreshing READ homeRefreshing NOTIFY sessionChanged)
    Q_PROPERTY(QObject* authPage READ authPage NOTIFY shellChanged)
    Q_PROPERTY(QObject* startupPage READ startupPage CONSTANT)
    Q_PROPERTY(QObject* updateNotice READ updateNotice CONSTANT)
    // The home window's state while the home page is shown, else none.
    Q_PROPERTY(QObject* home READ home NOTIFY shellChanged)
public:
    using SignInFactory = std::function<SignInServices(ShellSession&)>;
    // Runs a callback once after the next frame of the window (asking for one).
    using FrameScheduler = std::function<void(std::function<void()>)>;
    using BrowserOpener = std::function<bool(const QUrl&)>;

    RootViewModel(ShellSession* session, NativeUpdateService* update, ReleaseNotesService* releaseNotes,
                  HostRestart hostRestart = {}, ShellCallControls* calls = nullptr, SignInFactory signIn = {},
                  QObject* parent = nullptr);
    ~RootViewModel() override;

    // A change-notifying source (signal changed()) whose change redraws the frame: personal theme,
    // interface scale, language, motion.
    void addFrameSource(QObject* source);
    // The personal theme overrides the member's theme while it is on; it is also a frame source.
    void setPersonalTheme(PersonalThemeService* service);
    QVariant palette() const;

    QString page() const { return _page; }
    int shellRevision() const { return _shellRevision; }
    int frameRevision() const { return _frameRevision; }
    QString themeName() const { return _key.userTheme.value_or(QString()); }
    QString userName() const;
    QString homeError() const;
    bool homeRefreshing() const;
    // "Réessayer" of the home frame's notice: a full refresh, unless one runs.
    Q_INVOKABLE void retryHomeRefresh();
    QObject* authPage() const { return _auth; }
    QObject* startupPage() const { return _startup; }
    QObject* updateNotice() const { return _notice; }
    QObject* home() const { return _home; }
    HomePageModel* homePage() const { return _home; }
    // What the home window is made with: the study-mode service (none: study mode stays off), the clock of
    // its notices and the picture address of an avatar path.
    void setHomeServices(StudyModeService* study, Clock* clock, HomePageModel::AvatarSource avatars);
    // The host's channel of pending invitations, listened to by each home window.
    void setInviteMessenger(quorvane::engine::BinaryMessenger* messenger) { _inviteMessenger = messenger; }
    // Runs `callback` once after the next frame of the window (the test's frames when it gave some).
    void afterFrame(std::function<void()> callback);
    AppUpdateNoticeModel* notice() const { return _notice; }
    AuthPageModel* auth() const { return _auth; }
    const ShellKey& shellKey() const { return _key; }

    // The view is shown in `window`: global keys are filtered there. A confirmation answered after the
    // view is gone counts as no.
    Q_INVOKABLE void attachWindow(QQuickWindow* window);
    Q_INVOKABLE void detachWindow();
    // The view of `navigator` no longer shows in `window`; nothing when a newer view holds the model.
    Q_INVOKABLE void releaseWindow(QQuickWindow* window, QvNavigator* navigator);
    bool isMounted() const { return _mounted; }
    // The main navigator: dialogs and notices of the root open there, and its routes decide whether the
    // what's-new dialog may open. None while the view has no navigator.
    Q_INVOKABLE void attachNavigator(QvNavigator* navigator);
    // The view that showed `navigator` is going away (a newer view may already have attached its own).
    Q_INVOKABLE void releaseNavigator(QvNavigator* navigator);
    QvNavigator* navigator() const { return _navigator; }

    // True when consumed.
    bool handleKey(const KeyInput& input);

    QCoro::Task<void> restartApplication();

    static QString kestriveDetectedText(const QStringList& kinds);
    // A dialog on the main navigator: only "Envoyer quand même" gives true, and only while the same member
    // is still signed in and the view still shown; "Annuler" and dismissing give false.
    QCoro::Task<bool> confirmKestrive(QStringList kinds);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The application's lifecycle (Qt's application state): the foreground flag, and on resume the
    // what's-new check, the update check (unless starting) and the game-activity refresh (signed in).
    void applicationStateChanged(Qt::ApplicationState state);
    // The window minimised, hidden or unmapped once it has been shown: the application is hidden for the
    // foreground flag whatever Qt's application state says (on X11 that state only follows the focus).
    bool windowHidden() const { return _windowHidden; }
    // Tests run frames by hand; the default waits for the window's next frame.
    void setFrameScheduler(FrameScheduler scheduler) { _frames = std::move(scheduler); }
    // The system browser by default.
    void setBrowserOpener(BrowserOpener opener) { _browser = std::move(opener); }
    // Translates the root's own notices; none shows them as written.
    void setLanguage(AppLanguage* language);

    // --- what's new
    // (controller, member, session generation, release-notes service): a dialog belongs to one of these.
    struct NotesOwner {
        const void* session = nullptr;
        std::optional<qint64> userId;
        qint64 sessionGeneration = 0;
        const void* releaseNotes = nullptr;
        bool operator==(const NotesOwner&) const = default;
    };
    NotesOwner notesOwner() const;
    // Not signed in, a call (active or ringing), an update operation or restart pending, or an update phase
    // that is checking, downloading or installing.
    bool notesBlocked() const;
    // Not blocked, only the home page on the navigator, and the application resumed (or not yet told).
    bool canShowWhatsNew() const;
    // One check after the next frame; nothing while one is pending or a presentation runs.
    void scheduleWhatsNew();
    bool whatsNewScheduled() const { return _whatsNewScheduled; }
    // Shows the dialog if allowed. A manual request shows an acknowledged document again, and tells the
    // member why nothing opens when the moment is wrong.
    QCoro::Task<void> showWhatsNew(bool manual = false);
    // The opener of the what's-new scope.
    Q_INVOKABLE void openWhatsNew();
    // "Notes détaillées": the notes page in the browser, or a notice naming the site.
    Q_INVOKABLE void openReleaseNotesDetails(QObject* context);
    QvRoute* whatsNewRoute() const;
    // Closes the open dialog without acknowledging it when its moment ends, then looks again.
    void releaseControlChanged();
    // The document's fields for the dialog: title, summary, items [{title, description}].
    // The document's title names Windows: a build for another system names that system instead.
    static QVariantMap documentProperties(const ReleaseNotesContent& document,
                                          qv::DesktopSystem system = qv::kDesktopSystem);

signals:
    void shellChanged();
    void frameChanged();
    void paletteChanged();
    void sessionChanged();
    // Ctrl/Meta+K while signed in: consumed only when something opens the search.
    void globalSearchRequested();

private slots:
    void bumpFrame();

private:
    struct ReleaseControl {
        NotesOwner owner;
        bool blocked = false;
        bool operator==(const ReleaseControl&) const = default;
    };

    void refreshShell();
    ShellKey currentKey() const;
    QString pageFor() const;
    void replaceAuthPage();
    // Makes the home window's state when the home page shows, destroys it when the page goes.
    void syncHome();
    void installKestriveHook();
    void clearKestriveHook();
    void startRestart();
    // Asks `model` while `alive` (its guard) holds; a model gone since answers no.
    static QCoro::Task<bool> confirmKestriveFor(qv::StaleGuard alive, RootViewModel* model, QStringList kinds);
    void routesChanged();
    void startShowWhatsNew(bool manual);
    void startCheckAfterResume();
    // Recomputes windowHidden() from the attached window, and tells the session when the foreground moved.
    void windowVisibilityChanged();
    void markStartPage();
    void tellForeground();
    QString translated(const QString& text) const;

    QPointer<ShellSession> _session;
    QPointer<NativeUpdateService> _update;
    QPointer<ReleaseNotesService> _releaseNotes;
    QPointer<AppLanguage> _language;
    HostRestart _hostRestart;
    ShellCallControls* _calls;
    SignInFactory _signIn;
    QPointer<ApiTransport> _hookedApi;
    QPointer<PersonalThemeService> _personalTheme;
    QPointer<QQuickWindow> _window;
    bool _mounted = false;
    ShellKey _key;
    QString _page;
    int _shellRevision = 0;
    int _frameRevision = 0;
    AuthPageModel* _auth = nullptr;
    StartupPageModel* _startup = nullptr;
    AppUpdateNoticeModel* _notice = nullptr;
    HomePageModel* _home = nullptr;
    QPointer<StudyModeService> _study;
    Clock* _homeClock = nullptr;
    HomePageModel::AvatarSource _avatars;
    quorvane::engine::BinaryMessenger* _inviteMessenger = nullptr;
    QPointer<QvNavigator> _navigator;
    ReleaseNotesNavigatorObserver _routes{[this] { routesChanged(); }};
    FrameScheduler _frames;
    BrowserOpener _browser;
    std::optional<Qt::ApplicationState> _lifecycle;
    bool _windowShownOnce = false;
    bool _windowHidden = false;
    bool _whatsNewScheduled = false;
    bool _whatsNewPresenting = false;
    bool _closedByGate = false;
    QPointer<QvRoute> _whatsNewRoute;
    std::optional<NotesOwner> _ownerAtOpening;
    std::optional<ReleaseControl> _lastReleaseControl;
};

} // namespace qv::shell
