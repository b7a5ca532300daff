#pragma once
// The state of the main window's root view: which page the phase shows, when the shell is rebuilt, the
// global keys, the restart through the host with its local fallback, and the Kestrive confirmation asked
// by the server client before a flagged message is sent again.
#include "core/shared_future.h"
#include "ui/shell/auth_page_model.h"
#include "ui/shell/release_notes_navigator_observer.h"
#include "ui/shell/shell_session.h"
#include "ui/shell/startup_page_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

class QQmlComponent;
class QQuickWindow;
class QvNavigator;
class PersonalThemeService;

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
    Q_PROPERTY(QObject* authPage READ authPage NOTIFY shellChanged)
    Q_PROPERTY(QObject* startupPage READ startupPage CONSTANT)
public:
    using SignInFactory = std::function<SignInServices(ShellSession&)>;

    RootViewModel(ShellSession* session, UpdateStatus* update, HostRestart hostRestart = {},
                  ShellCallControls* calls = nullptr, SignInFactory signIn = {}, QObject* parent = nullptr);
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
    QObject* authPage() const { return _auth; }
    QObject* startupPage() const { return _startup; }
    AuthPageModel* auth() const { return _auth; }
    const ShellKey& shellKey() const { return _key; }

    // The view is shown in `window`: global keys are filtered there. A confirmation answered after the
    // view is gone counts as no.
    Q_INVOKABLE void attachWindow(QQuickWindow* window);
    Q_INVOKABLE void detachWindow();
    bool isMounted() const { return _mounted; }
    // The main navigator: dialogs and notices of the root open there, and its routes decide whether the
    // what's-new dialog may open. None while the view has no navigator.
    Q_INVOKABLE void attachNavigator(QvNavigator* navigator);
    QvNavigator* navigator() const { return _navigator; }

    // True when consumed.
    bool handleKey(const KeyInput& input);

    QCoro::Task<void> restartApplication();

    static QString kestriveDetectedText(const QStringList& kinds);
    // A dialog on the main navigator: only "Envoyer quand même" gives true, and only while the same member
    // is still signed in and the view still shown; "Annuler" and dismissing give false.
    QCoro::Task<bool> confirmKestrive(QStringList kinds);

    bool eventFilter(QObject* watched, QEvent* event) override;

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
    void refreshShell();
    ShellKey currentKey() const;
    QString pageFor() const;
    void replaceAuthPage();
    void installKestriveHook();
    void clearKestriveHook();
    void startRestart();
    static QCoro::Task<bool> confirmKestriveFor(QPointer<RootViewModel> self, QStringList kinds);
    // A QML file of this module, made once per navigator's engine.
    QQmlComponent* shellComponent(const QString& fileName);
    void routesChanged();

    QPointer<ShellSession> _session;
    QPointer<UpdateStatus> _update;
    HostRestart _hostRestart;
    ShellCallControls* _calls;
    SignInFactory _signIn;
    QPointer<NativeApi> _hookedApi;
    QPointer<PersonalThemeService> _personalTheme;
    QPointer<QQuickWindow> _window;
    bool _mounted = false;
    ShellKey _key;
    QString _page;
    int _shellRevision = 0;
    int _frameRevision = 0;
    AuthPageModel* _auth = nullptr;
    StartupPageModel* _startup = nullptr;
    QPointer<QvNavigator> _navigator;
    ReleaseNotesNavigatorObserver _routes{[this] { routesChanged(); }};
    std::map<QString, QPointer<QQmlComponent>> _components;
};

} // namespace qv::shell
