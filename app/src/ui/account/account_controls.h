#pragma once
// The account tools' entries from the settings: a feature dialog ("stickers", "devices", anything else the
// bug reports) and the account deletion, each shown as an account dialog that closes, with everything above
// it, when the signed-in member changes or the application leaves the signed-in phase.
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;
class QvRoute;

namespace qv::account {

class AccountTools : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountTools)
    QML_SINGLETON

public:
    static AccountTools& instance();
    static AccountTools* create(QQmlEngine*, QJSEngine*);

    // The height of a feature dialog's panel for a window of that logical height.
    Q_INVOKABLE static int panelHeight(double windowHeight);
    // The diagnostics the bug report form offers, for a window of that logical size.
    Q_INVOKABLE static QVariantMap diagnostics(double windowWidth, double windowHeight);
    Q_INVOKABLE bool signedIn() const;

    // Opens the feature's dialog over `context`; none when nobody is signed in.
    Q_INVOKABLE QvRoute* openFeature(QObject* context, const QString& feature, double windowWidth, double windowHeight);
    Q_INVOKABLE void openDeletion(QObject* context);
    // The current device was signed out by the server: the ordinary local sign-out, not awaited.
    Q_INVOKABLE void signOutEndedSession();

    // The deletion from its opening to the local sign-out and the notice.
    QCoro::Task<void> deletion(QObject* context);

private:
    using QObject::QObject;
};

} // namespace qv::account
