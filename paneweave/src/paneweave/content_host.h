#pragma once
// Puts a window's QML content into its engine view. The main view's content is shown as it is and its
// shell is captured after every frame it draws, and when the platform's palette changes (a shell that follows
// the platform's light or dark changes without drawing); a secondary view's content sits inside a SharedEntryApp.
#include "paneweave/app_shell.h"
#include "paneweave/window_options.h"
#include "quorvane_engine/engine.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QQuickItem;
class QQuickWindow;

namespace qv::paneweave {

enum class ViewRole { main, secondary };

class ViewContentHost {
public:
    virtual ~ViewContentHost() = default;
    virtual QQmlEngine* qmlEngine() const = 0;
    virtual void place(qint64 realId, const ViewContent& content, ViewRole role, AppShellRegistry& registry) = 0;
    virtual void remove(qint64 realId) = 0;
};

// The Qt Quick implementation over the engine's views.
class QuickContentHost : public QObject, public ViewContentHost {
    Q_OBJECT
public:
    explicit QuickContentHost(QvEngineRef engine, QObject* parent = nullptr);
    ~QuickContentHost() override;

    QQmlEngine* qmlEngine() const override;
    void place(qint64 realId, const ViewContent& content, ViewRole role, AppShellRegistry& registry) override;
    void remove(qint64 realId) override;

    // The item placed in a view (the SharedEntryApp for a secondary view), or null.
    QQuickItem* placedItem(qint64 realId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void capture(QQuickWindow* window, AppShellRegistry* registry);

    QvEngineRef _engine;
    std::map<qint64, QPointer<QQuickItem>> _placed;
    std::map<qint64, QMetaObject::Connection> _captures;
    // The main views' captures, run again on a change of the platform's palette.
    std::map<qint64, std::function<void()>> _recaptures;
};

} // namespace qv::paneweave
