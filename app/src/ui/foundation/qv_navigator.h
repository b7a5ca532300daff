#pragma once
// One navigator per window: a stack of routes (pages, dialogs, bottom sheets, popup menus), each awaitable
// for the value it was closed with (none when dismissed or removed), and an overlay that draws notices and
// tooltips. Everything is drawn inside the navigator's own item, so the interface scale reaches it.
#include "core/clock.h"
#include "core/shared_future.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;
class QvNavigator;

// Where a popup menu opens: a zero-size rectangle at the point, as distances from the overlay's edges.
struct QvRelativeRect {
    Q_GADGET
    QML_VALUE_TYPE(qvRelativeRect)
    Q_PROPERTY(double left MEMBER left)
    Q_PROPERTY(double top MEMBER top)
    Q_PROPERTY(double right MEMBER right)
    Q_PROPERTY(double bottom MEMBER bottom)

public:
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const QvRelativeRect&) const = default;
};

class QvRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routes are opened through a navigator.")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QQuickItem* content READ content CONSTANT)
    Q_PROPERTY(QQuickItem* host READ host CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
    Q_PROPERTY(bool current READ current NOTIFY currentChanged)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(bool barrierDismissible READ barrierDismissible CONSTANT)
    Q_PROPERTY(int forwardMs READ forwardMs CONSTANT)
    Q_PROPERTY(int reverseMs READ reverseMs CONSTANT)
    Q_PROPERTY(QvRelativeRect position READ position CONSTANT)

public:
    enum Kind { Page, Dialog, BottomSheet, Menu };
    Q_ENUM(Kind)

    struct Options {
        // None: the standard translucent black barrier.
        std::optional<QColor> barrierColor;
        bool barrierDismissible = true;
        // Transition lengths; the opener fills them from the motion setting.
        int forwardMs = 0;
        int reverseMs = 0;
        QvRelativeRect position;
    };

    Kind kind() const { return _kind; }
    QQuickItem* content() const { return _content; }
    QQuickItem* host() const { return _host; }
    double progress() const { return _progress; }
    bool closing() const { return _closing; }
    bool current() const { return _current; }
    QColor barrierColor() const { return _options.barrierColor.value_or(QColor(0, 0, 0, 0x8A)); }
    bool barrierDismissible() const { return _options.barrierDismissible; }
    int forwardMs() const { return _options.forwardMs; }
    int reverseMs() const { return _options.reverseMs; }
    QvRelativeRect position() const { return _options.position; }
    QvNavigator* navigator() const { return _navigator; }

    // Closes this route with a value.
    Q_INVOKABLE void close(const QVariant& value = QVariant());
    // A tap on the barrier or Escape: closes without a value when the barrier is dismissible.
    Q_INVOKABLE void dismiss();
    // Calls `callback(value)` once the route ends (undefined when it ended without a value).
    Q_INVOKABLE void then(const QJSValue& callback);

    // The value the route was closed with, or none.
    QCoro::Task<std::optional<QVariant>> result() const;
    bool finished() const { return _outcome.isReady(); }

signals:
    void progressChanged();
    void closingChanged();
    void currentChanged();
    // The route ended (closed, dismissed or removed); `hasValue` tells a value from none.
    void ended(const QVariant& value, bool hasValue);
    // The exit transition is over and the route's items are gone.
    void disposed();

private:
    friend class QvNavigator;
    QvRoute(QvNavigator* navigator, Kind kind, Options options);
    void finish(std::optional<QVariant> value);
    void setProgress(double value);
    void setCurrent(bool current);
    void animate(double to, int ms, std::function<void()> done);

    QPointer<QvNavigator> _navigator;
    Kind _kind;
    Options _options;
    QPointer<QQuickItem> _host;
    QPointer<QQuickItem> _content;
    double _progress = 0;
    bool _closing = false;
    bool _current = false;
    qv::SharedFuture<std::optional<QVariant>> _outcome;
    std::optional<QVariant> _value;
    QVariantAnimation _animation;
    std::vector<QJSValue> _callbacks;
};

// Told of every change of a navigator's stack.
class QvNavigatorObserver {
public:
    virtual ~QvNavigatorObserver() = default;
    virtual void didPush(QvRoute* route, QvRoute* previous) = 0;
    virtual void didPop(QvRoute* route, QvRoute* previous) = 0;
    virtual void didRemove(QvRoute* route, QvRoute* previous) = 0;
    virtual void didReplace(QvRoute* newRoute, QvRoute* oldRoute) = 0;
};

class QvNavigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent* initialPage READ initialPage WRITE setInitialPage NOTIFY initialPageChanged)
    Q_PROPERTY(QQuickItem* overlay READ overlay CONSTANT)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QvRoute* currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeVisible READ noticeVisible NOTIFY noticeChanged)
    Q_PROPERTY(QString toolTipText READ toolTipText NOTIFY toolTipChanged)
    Q_PROPERTY(QRectF toolTipTarget READ toolTipTarget NOTIFY toolTipChanged)
    Q_PROPERTY(bool toolTipVisible READ toolTipVisible NOTIFY toolTipChanged)

public:
    explicit QvNavigator(QQuickItem* parent = nullptr);
    ~QvNavigator() override;

    // The navigator that `context` (an item, or a navigator) is drawn in; none outside any navigator.
    static QvNavigator* of(QObject* context);

    QQmlComponent* initialPage() const { return _initialPage; }
    void setInitialPage(QQmlComponent* page);
    QQuickItem* overlay() const { return _overlay; }
    int depth() const { return int(_routes.size()); }
    QvRoute* currentRoute() const { return _routes.empty() ? nullptr : _routes.back(); }
    const std::vector<QvRoute*>& routes() const { return _routes; }

    // Opens a route whose content is made from `component` with `properties` (a `route` property of the
    // content, when it has one, is set to the route). Returns none when the content cannot be made.
    QvRoute* open(QvRoute::Kind kind, QQmlComponent* component, const QVariantMap& properties,
                  QvRoute::Options options);
    Q_INVOKABLE QvRoute* pushPage(QQmlComponent* component, const QVariantMap& properties = {});
    // Closes the top route with a value; false when only the first page is left.
    Q_INVOKABLE bool pop(const QVariant& value = QVariant());
    // Takes a route out of the stack without a value.
    Q_INVOKABLE void removeRoute(QvRoute* route);
    // Puts a new page in place of `oldRoute`, which ends without a value.
    Q_INVOKABLE QvRoute* replacePage(QvRoute* oldRoute, QQmlComponent* component, const QVariantMap& properties = {});

    void addObserver(QvNavigatorObserver* observer);
    void removeObserver(QvNavigatorObserver* observer);

    // A transient bar at the bottom of the overlay, replaced by the next notice, gone after `ms`.
    Q_INVOKABLE void showNotice(const QString& text, int ms = 4000);
    Q_INVOKABLE void hideNotice();
    QString notice() const { return _notice; }
    bool noticeVisible() const { return !_notice.isEmpty(); }

    // A tooltip next to `target`, drawn in the overlay.
    Q_INVOKABLE void showToolTip(QQuickItem* target, const QString& text);
    Q_INVOKABLE void hideToolTip(QQuickItem* target = nullptr);
    QString toolTipText() const { return _toolTipText; }
    QRectF toolTipTarget() const { return _toolTipTarget; }
    bool toolTipVisible() const { return !_toolTipText.isEmpty(); }

    // The clock of the notices (the system clock unless a test gives its own).
    void setClock(qv::Clock& clock);

signals:
    void initialPageChanged();
    void stackChanged();
    void noticeChanged();
    void toolTipChanged();
    void pushed(QvRoute* route, QvRoute* previous);
    void popped(QvRoute* route, QvRoute* previous);
    void removed(QvRoute* route, QvRoute* previous);
    void replaced(QvRoute* newRoute, QvRoute* oldRoute);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class QvRoute;
    QQmlComponent* hostComponent(QvRoute::Kind kind);
    QvRoute* build(QvRoute::Kind kind, QQmlComponent* component, const QVariantMap& properties,
                   QvRoute::Options options);
    void takeOut(QvRoute* route, std::optional<QVariant> value, bool popped);
    void updateCurrent();
    void layoutLayers();
    // The notice's and tooltip's items, made the first time either shows (most windows' first frame shows neither).
    void ensureDecor();

    QPointer<QQmlComponent> _initialPage;
    QQuickItem* _pages = nullptr;
    QQuickItem* _overlay = nullptr;
    QPointer<QQuickItem> _decor;
    std::vector<QvRoute*> _routes;
    std::vector<QvNavigatorObserver*> _observers;
    std::map<int, QQmlComponent*> _hosts;
    qv::Clock* _clock = nullptr;
    std::unique_ptr<qv::Timer> _noticeTimer;
    QString _notice;
    QString _toolTipText;
    QRectF _toolTipTarget;
    QPointer<QQuickItem> _toolTipOwner;
    QMetaObject::Connection _toolTipOwnerGone;
    QMetaObject::Connection _toolTipOwnerHidden;
};

struct QvDialogOptions {
    std::optional<QColor> barrierColor;
    bool barrierDismissible = true;
};

// Opens a dialog in the navigator of `context` with the motion's dialog style; none when `context` is in
// no navigator or the content cannot be made. Await `result()` for the value it was closed with.
QvRoute* qvShowDialog(QObject* context, QQmlComponent* content, const QvDialogOptions& options = {},
                      const QVariantMap& properties = {});
QvRoute* qvShowBottomSheet(QObject* context, QQmlComponent* content, const QVariantMap& properties = {});
QvRoute* qvShowMenu(QObject* context, QQmlComponent* content, const QvRelativeRect& position,
                    const QVariantMap& properties = {});
// The menu position of a point given in window coordinates, in the navigator overlay's (scaled) space.
QvRelativeRect qvOverlayMenuPosition(QObject* context, const QPointF& windowPoint);
