#pragma once
// The start-with-the-system switch of the settings: the host keeps the value, so the panel reads it once
// when it is created and hands every change to the host. The panel's QML lays these out; the line under the
// switch and the two failure messages are translated here and name the system the client runs on.
#include "core/desktop_system.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorvane::engine {
class BinaryMessenger;
}

// The host's side of the switch (default: WindowsStartupService over the process's host messenger).
struct WindowsStartupSwitch
{
    std::function<QCoro::Task<bool>()> isEnabled;
    std::function<QCoro::Task<void>(bool)> setEnabled;

    // Over the startup channel of `messenger`; a missing messenger fails every call like a missing handler.
    static WindowsStartupSwitch over(quorvane::engine::BinaryMessenger* messenger);
};

// The panel's title, which names the system the client runs on (a French key the views translate).
class WindowsStartupTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    using QObject::QObject;
    static QString titleFor(qv::DesktopSystem system);
    QString title() const { return titleFor(qv::kDesktopSystem); }
};

class WindowsStartupSettingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)

public:
    // From QML: over the process's host messenger (setDefaultMessenger).
    explicit WindowsStartupSettingModel(QObject* parent = nullptr);
    // Reads the host's value at once.
    explicit WindowsStartupSettingModel(WindowsStartupSwitch host, QObject* parent = nullptr);
    ~WindowsStartupSettingModel() override;

    // The composition root's host messenger, used by the panels QML creates.
    static void setDefaultMessenger(quorvane::engine::BinaryMessenger* messenger);

    bool loading() const { return _loading; }
    bool enabled() const { return _enabled; }
    QString error() const;
    QString line() const;

    // The member moved the switch.
    Q_INVOKABLE void setEnabled(bool enabled);

signals:
    void changed();

private:
    QCoro::Task<void> load(std::shared_ptr<bool> alive);
    QCoro::Task<void> change(bool enabled, std::shared_ptr<bool> alive);

    WindowsStartupSwitch _host;
    bool _loading = true;
    bool _enabled = false;
    // The key of the failure shown, or none.
    const char* _errorKey = nullptr;
    // Cleared when the panel goes: answers that arrive later change nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
