#pragma once
// What the application gives the multi-window framework: window options, the configuration of the run,
// the observers of windows, the builders of window content and the errors of window creation.
#include "paneweave/displays.h"
#include "paneweave/pwv_log.h"

#include <QColor>
#include <QQmlEngine>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv::paneweave {

struct WindowOptions {
    std::optional<QSizeF> size;
    std::optional<QSizeF> minimumSize;
    std::optional<QColor> backgroundColor; // none means white
    std::optional<QString> title;
    bool fullScreen = false; // logged, not applied
    std::optional<bool> alwaysOnTop;
    std::optional<Alignment> alignment;

    // These options, with every field they leave unset taken from `global`.
    WindowOptions over(const WindowOptions& global) const;
};

// How a view fades when it opens and closes.
struct ViewOpenCloseAnimationPolicy {
    bool fadeInOnOpen = true;
    bool fadeOutOnClose = true;
    int openDurationMs = 150;
    int closeDurationMs = 150;
};

// Policies of windows, dialogs, modal dialogs (no fades) and popups.
struct ViewAnimationConfig {
    ViewOpenCloseAnimationPolicy window;
    ViewOpenCloseAnimationPolicy dialog;
    ViewOpenCloseAnimationPolicy modalDialog{false, false, 150, 150};
    ViewOpenCloseAnimationPolicy popup;
};

enum class CloseMode { none, softCascade, forceSecondary, destroyAll };
QString closeModeName(CloseMode mode);

// Told what happens to the application's windows; ids are public ids.
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    virtual void onWindowClosed(qint64 publicId) = 0;
    virtual void onWindowRegistered(qint64 publicId) { (void)publicId; }
    virtual void onAnchorChanged(qint64 publicId) { (void)publicId; }
    virtual void onWindowEvent(qint64 publicId, const QString& eventName)
    {
        (void)publicId;
        (void)eventName;
    }
};

struct MultiPlatformParams {
    CloseMode defaultCloseMode = CloseMode::none;
    ViewAnimationConfig animation;
};

struct MultiAppConfig {
    MultiPlatformParams platform;
    bool macosFlag = true; // not read on this platform
    WindowOptions globalWindowOptions{{}, {}, {}, {}, false, {}, Alignment::center()};
    WindowOptions mainWindowOptions{QSizeF(1280, 720), QSizeF(780, 540), QColor::fromRgba(0xFF0B0D12u),
                                    QStringLiteral("Quorvane"), false, {}, Alignment::center()};
    std::vector<std::shared_ptr<WindowObserver>> observers;
    LogParams log;

    // The product's configuration with these observers.
    static MultiAppConfig withObservers(std::vector<std::shared_ptr<WindowObserver>> observers)
    {
        MultiAppConfig config;
        config.observers = std::move(observers);
        return config;
    }
};

// What a builder is given: the shared QML engine and the view's real id.
struct BuildContext {
    QQmlEngine* qmlEngine = nullptr;
    qint64 realId = -1;
};

// A window's content: the QML document shown in its view and its initial properties.
struct ViewContent {
    QUrl source;
    QVariantMap properties;
};

using WindowBuilder = std::function<ViewContent(const BuildContext& context, qint64 publicId)>;

// Native creation failures.
class CreateViewError : public std::runtime_error {
public:
    enum class Kind { timeout, forceClose, unhandled };
    CreateViewError(Kind kind, qint64 token);

    Kind kind() const { return _kind; }
    static bool isErrorCode(qint64 code) { return code == -1 || code == -2; }
    static Kind fromCode(qint64 code);
    static QString kindName(Kind kind);
    static std::string message(Kind kind, qint64 token);

private:
    Kind _kind;
};

} // namespace qv::paneweave
