#pragma once
// The main window's application shell shared with every secondary window. The main view's content
// declares an AppShell (its brightness, language and interface scale); after every frame of the
// main view the shallowest AppShell of its item tree is captured into the registry, and every secondary
// view's content sits inside a SharedEntryApp that applies the latest snapshot.
#include "paneweave/ffi_bridge.h"

#include <QObject>
#include <QQuickItem>

#include <optional>

namespace qv::paneweave {

struct AppShellSnapshot {
    Brightness brightness = Brightness::light; // resolved: the shell's own, else the platform's
    QString localeName;
    double interfaceScale = 1.0;
    bool operator==(const AppShellSnapshot&) const = default;
};

// The platform's brightness, read from the application palette.
Brightness platformBrightness();

class AppShellRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<AppShellSnapshot>& snapshot() const { return _snapshot; }
    // Stores and notifies only when the value really changes.
    void replace(std::optional<AppShellSnapshot> snapshot);
    // Light or dark from the snapshot; none without one.
    std::optional<Brightness> resolveViewShellBrightness() const;

signals:
    void changed();

private:
    std::optional<AppShellSnapshot> _snapshot;
};

// Declared by the main window's shell.
class AppShell : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString brightness READ brightness WRITE setBrightness NOTIFY shellChanged)
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY shellChanged)
    Q_PROPERTY(qreal interfaceScale READ interfaceScale WRITE setInterfaceScale NOTIFY shellChanged)
public:
    explicit AppShell(QQuickItem* parent = nullptr);

    QString brightness() const { return _brightness; }
    void setBrightness(const QString& value);
    QString localeName() const { return _localeName; }
    void setLocaleName(const QString& value);
    qreal interfaceScale() const { return _scale; }
    void setInterfaceScale(qreal value);

    AppShellSnapshot snapshot() const;

signals:
    void shellChanged();

private:
    QString _brightness; // "light", "dark", or empty for the platform's
    QString _localeName;
    qreal _scale = 1.0;
};

// The shallowest AppShell below `item` (depth first, in child order; the first at equal depth).
std::optional<AppShellSnapshot> findShallowestInSubtree(QQuickItem* item);

// The shell of a secondary view: shows its content scaled by the main shell's interface scale and tells the
// content the main shell's language and brightness. Colours are the application's own business (its pages
// take the member's palette from their models), so the shell carries none.
class SharedEntryApp : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString brightness READ brightness NOTIFY shellChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY shellChanged)
    Q_PROPERTY(qreal interfaceScale READ interfaceScale NOTIFY shellChanged)
public:
    SharedEntryApp(AppShellRegistry* registry, QQuickItem* parent);

    void setContent(QQuickItem* content);
    QQuickItem* content() const { return _content; }

    QString brightness() const;
    QString localeName() const;
    qreal interfaceScale() const;

signals:
    void shellChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void apply();

    QPointer<AppShellRegistry> _registry;
    QPointer<QQuickItem> _content;
};

// Makes AppShell available to QML as Quorvane.Paneweave 1.0.
void registerPaneweaveQmlTypes();

} // namespace qv::paneweave
