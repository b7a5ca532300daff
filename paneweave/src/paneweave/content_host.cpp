/*
 * Builds QML items for engine views and keeps them by view id until they are removed or replaced.
 * For a main view, place also sets up captures that search the window's item tree for an AppShell
 * and store the result in the registry. Secondary views follow that same registry through their
 * SharedEntryApp. Items, frame connections and palette recaptures live in three maps under the
 * same id, and remove clears all three together.
 */
#include "paneweave/content_host.h"

#include "paneweave/pwv_log.h"
#include "quorvane_engine/engine_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv::paneweave {

namespace {

// Keeps an item the size of the window (its content item is sized only once the window is exposed).
void fill(QQuickItem* item, QQuickWindow* window)
{
    item->setSize(window->size());
    // The item is the context of both connections, so they end when it is deleted.
    QObject::connect(window, &QWindow::widthChanged, item, [item](int width) { item->setWidth(width); });
    QObject::connect(window, &QWindow::heightChanged, item, [item](int height) { item->setHeight(height); });
}

} // namespace

QuickContentHost::QuickContentHost(QvEngineRef engine, QObject* parent) : QObject(parent), _engine(engine)
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool QuickContentHost::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object sees the events of every object in it, hence the test of
    // the receiver.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
        const auto recaptures = _recaptures; // a capture's listeners may place or remove views
        for (const auto& [realId, recapture] : recaptures) {
            recapture();
        }
    }
    return QObject::eventFilter(watched, event);
}

QuickContentHost::~QuickContentHost()
{
    // Captures stop before the items go, so none walks a tree that is being taken down.
    for (auto& [realId, connection] : _captures) {
        disconnect(connection);
    }
    // An item that was already destroyed has left a null pointer here, and deleting null does
    // nothing.
    for (auto& [realId, item] : _placed) {
        delete item.data();
    }
}

QQmlEngine* QuickContentHost::qmlEngine() const
{
    return quorvane::engine::qmlEngine(_engine);
}

void QuickContentHost::place(qint64 realId, const ViewContent& content, ViewRole role, AppShellRegistry& registry)
{
    QQuickWindow* window = quorvane::engine::quickWindow(QvEngineGetView(_engine, realId));
    QQmlEngine* engine = qmlEngine();
    if (!window || !engine) {
        return;
    }
    QQmlComponent component(engine, content.source, QQmlComponent::PreferSynchronous);
    QObject* object = component.isReady() ? component.createWithInitialProperties(content.properties) : nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        PwvLog::instance().error(QStringLiteral("create"), QStringLiteral("view content failed"),
                                 {{QStringLiteral("realId"), realId},
                                  {QStringLiteral("error"), component.errorString()}});
        return;
    }
    // Runs only after the new item exists, so content that fails to load leaves the view's
    // previous content in place.
    remove(realId);
    QQuickItem* area = window->contentItem();
    if (role == ViewRole::main) {
        item->setParentItem(area);
        fill(item, window);
        _placed[realId] = item;
        // A capture follows every frame that the main view draws.
        QPointer<AppShellRegistry> target(&registry);
        // frameSwapped can be emitted on the render thread; the queued connection moves the
        // capture to this object's thread, where the item tree may be read.
        _captures[realId] = connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, window, target] {
                if (target) {
                    capture(window, target);
                }
            },
            Qt::QueuedConnection);
        _recaptures[realId] = [this, guarded = QPointer<QQuickWindow>(window), target] {
            if (guarded && target) {
                capture(guarded, target);
            }
        };
        // Fills the registry at once, so secondary views need not wait for the first frame.
        capture(window, &registry);
    } else {
        auto* shell = new SharedEntryApp(&registry, area);
        fill(shell, window);
        shell->setContent(item);
        _placed[realId] = shell;
    }
}

// Without an AppShell in the tree this stores an empty snapshot, which clears the earlier one.
void QuickContentHost::capture(QQuickWindow* window, AppShellRegistry* registry)
{
    registry->replace(findShallowestInSubtree(window->contentItem()));
}

// Does nothing for an id that was never placed. The registry keeps its last snapshot, so secondary
// views hold their look after the main view is removed.
void QuickContentHost::remove(qint64 realId)
{
    if (const auto found = _captures.find(realId); found != _captures.end()) {
        disconnect(found->second);
        _captures.erase(found);
    }
    _recaptures.erase(realId);
    if (const auto found = _placed.find(realId); found != _placed.end()) {
        delete found->second.data();
        _placed.erase(found);
    }
}

QQuickItem* QuickContentHost::placedItem(qint64 realId) const
{
    const auto found = _placed.find(realId);
    return found == _placed.end() ? nullptr : found->second.data();
}

} // namespace qv::paneweave
