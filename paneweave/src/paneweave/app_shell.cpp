/*
 * Carries brightness, language and interface scale from an AppShell item to the SharedEntryApp
 * items that show other content. findShallowestInSubtree picks the shell and takes its resolved
 * snapshot, AppShellRegistry stores it and emits changed, and each connected SharedEntryApp then
 * rescales its content and emits shellChanged. Setting a property on an AppShell does not reach
 * the registry by itself; that takes a new search and a call to replace.
 */
#include "paneweave/app_shell.h"

#include "paneweave/pwv_log.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

#include <deque>

namespace qv::paneweave {

QString brightnessName(Brightness brightness)
{
    return brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

Brightness platformBrightness()
{
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark
                                                                                : Brightness::light;
}

void AppShellRegistry::replace(std::optional<AppShellSnapshot> snapshot)
{
    // Captures repeat often with equal values; without this test each one would write a log entry
    // and make every listener apply again.
    if (snapshot == _snapshot) {
        return;
    }
    PwvLog::instance().info(
        QStringLiteral("shell"), QStringLiteral("appShell snapshot replaced"),
        {{QStringLiteral("kind"), snapshot ? QStringLiteral("AppEntryKind.shell") : QString()},
         {QStringLiteral("themeMode"), snapshot ? brightnessName(snapshot->brightness) : QString()},
         {QStringLiteral("locale"), snapshot ? snapshot->localeName : QString()}});
    _snapshot = std::move(snapshot);
    emit changed();
}

std::optional<Brightness> AppShellRegistry::resolveViewShellBrightness() const
{
    if (!_snapshot) {
        return std::nullopt;
    }
    return _snapshot->brightness;
}

AppShell::AppShell(QQuickItem* parent) : QQuickItem(parent) {}

void AppShell::setBrightness(const QString& value)
{
    if (value != _brightness) {
        _brightness = value;
        emit shellChanged();
    }
}

void AppShell::setLocaleName(const QString& value)
{
    if (value != _localeName) {
        _localeName = value;
        emit shellChanged();
    }
}

void AppShell::setInterfaceScale(qreal value)
{
    if (value != _scale) {
        _scale = value;
        emit shellChanged();
    }
}

// Resolves the raw properties: a brightness other than the exact words "dark" and "light" becomes
// the platform's, read at this moment, and a scale of zero or less becomes 1.0.
AppShellSnapshot AppShell::snapshot() const
{
    AppShellSnapshot snapshot;
    if (_brightness == QLatin1String("dark")) {
        snapshot.brightness = Brightness::dark;
    } else if (_brightness == QLatin1String("light")) {
        snapshot.brightness = Brightness::light;
    } else {
        snapshot.brightness = platformBrightness();
    }
    snapshot.localeName = _localeName;
    snapshot.interfaceScale = _scale > 0 ? _scale : 1.0;
    return snapshot;
}

// Tests only descendants: an AppShell passed as the item itself is not returned. The search stops
// at the first shell, so shells nested deeper have no effect.
std::optional<AppShellSnapshot> findShallowestInSubtree(QQuickItem* item)
{
    if (!item) {
        return std::nullopt;
    }
    // Breadth by depth, child order within a depth: the first shell met is the shallowest, first in order.
    std::deque<QQuickItem*> level(1, item);
    while (!level.empty()) {
        std::deque<QQuickItem*> next;
        for (QQuickItem* parent : level) {
            for (QQuickItem* child : parent->childItems()) {
                if (auto* shell = qobject_cast<AppShell*>(child)) {
                    return shell->snapshot();
                }
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

SharedEntryApp::SharedEntryApp(AppShellRegistry* registry, QQuickItem* parent)
    : QQuickItem(parent), _registry(registry)
{
    if (registry) {
        connect(registry, &AppShellRegistry::changed, this, &SharedEntryApp::apply);
    }
}

void SharedEntryApp::setContent(QQuickItem* content)
{
    _content = content;
    if (content) {
        content->setParentItem(this);
        // The default origin is the centre, which would move scaled content away from the shell's
        // top-left corner.
        content->setTransformOrigin(QQuickItem::TopLeft);
    }
    apply();
}

QString SharedEntryApp::brightness() const
{
    const auto resolved = _registry ? _registry->resolveViewShellBrightness() : std::nullopt;
    return resolved ? brightnessName(*resolved) : QString();
}

QString SharedEntryApp::localeName() const
{
    return _registry && _registry->snapshot() ? _registry->snapshot()->localeName : QString();
}

qreal SharedEntryApp::interfaceScale() const
{
    return _registry && _registry->snapshot() ? _registry->snapshot()->interfaceScale : 1.0;
}

void SharedEntryApp::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    apply();
}

// Sizes the content in unscaled units so that it fills the shell once scaled: at 1.5 in a shell
// 1200 wide, the content is laid out 800 wide and drawn 1200 wide. The division relies on a scale
// above zero, which AppShell::snapshot ensures. shellChanged is also emitted when only the size
// changed.
void SharedEntryApp::apply()
{
    const qreal scale = interfaceScale();
    if (_content) {
        _content->setScale(scale);
        _content->setSize(QSizeF(width() / scale, height() / scale));
    }
    emit shellChanged();
}

void registerPaneweaveQmlTypes()
{
    // The initializer of a function-local static runs once, so repeated calls register the type a
    // single time.
    static const bool registered = [] {
        qmlRegisterType<AppShell>("Quorvane.Paneweave", 1, 0, "AppShell");
        return true;
    }();
    (void)registered;
}

} // namespace qv::paneweave
