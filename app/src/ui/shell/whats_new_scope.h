#pragma once
// Carries the root's manual what's-new opener to the screens below it. A screen finds the nearest scope
// above it (`WhatsNewScope.scope` in QML, `WhatsNewScope::maybeOf` in C++); with no scope there is nothing
// to open and its button stays disabled.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv::shell {

class WhatsNewScope;

class WhatsNewScopeAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::shell::WhatsNewScope* scope READ scope NOTIFY scopeChanged)
public:
    explicit WhatsNewScopeAttached(QObject* attachee);
    WhatsNewScope* scope() const { return _scope; }

signals:
    void scopeChanged();

private:
    void watch(QQuickItem* item);
    void resolve();

    QPointer<QQuickItem> _item;
    QPointer<WhatsNewScope> _scope;
    std::vector<QMetaObject::Connection> _watching;
};

class WhatsNewScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(qv::shell::WhatsNewScopeAttached)
    // The object whose `openWhatsNew()` shows the dialog on request (the root view's model).
    Q_PROPERTY(QObject* opener READ opener WRITE setOpener NOTIFY openerChanged)
public:
    explicit WhatsNewScope(QQuickItem* parent = nullptr);

    // The nearest scope above `context` (an item), or none.
    static WhatsNewScope* maybeOf(QObject* context);
    static WhatsNewScopeAttached* qmlAttachedProperties(QObject* object);

    QObject* opener() const { return _opener; }
    void setOpener(QObject* opener);
    // Asks the opener to show the dialog; nothing without one.
    Q_INVOKABLE void open();

signals:
    void openerChanged();

private:
    QPointer<QObject> _opener;
};

} // namespace qv::shell
