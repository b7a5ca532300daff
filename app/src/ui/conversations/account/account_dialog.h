#pragma once
// Dialogs that belong to the signed-in account (a story, a member's profile, a gallery image): opened only
// while a member is signed in, and closed, with whatever was opened above them, as soon as another member
// signs in or the application leaves the signed-in phase, so that nothing of one account stays on screen
// for the next.
#include "ui/foundation/qv_navigator.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;
class QJSEngine;
class QQmlEngine;

namespace qv::conversations {

// What the opener watches of the application.
struct AccountDialogAccount
{
    // The signed-in member's id while the application is in its signed-in phase; none otherwise.
    std::function<std::optional<qint64>()> member;
    // Calls `onChange`, until `receiver` is destroyed, whenever the member or the phase may have changed.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static AccountDialogAccount over(AppController* controller);
};

// Opens a dialog through `open` (which puts it on the navigator of `context` and gives its route) when a
// member is signed in; nothing otherwise. While the dialog is open, a change of member or a phase other than
// signed-in closes every route above the one that was on top when it opened (all but the first page when
// that one is gone). Returns the dialog's route, or none when nothing was shown.
QvRoute* showAccountDialog(QObject* context, const AccountDialogAccount& account,
                           const std::function<QvRoute*()>& open);
// The same, completing when the dialog has closed, with the value it was closed with (none when nothing
// was shown, or when it was dismissed or closed by an account change).
QCoro::Task<std::optional<QVariant>> awaitAccountDialog(QObject* context, AccountDialogAccount account,
                                                        std::function<QvRoute*()> open);

// QML's opener: `AccountDialog.show(context, component, options)` with the options of `Qv.showDialog`
// (barrierColor, barrierDismissible, properties); `route.then(...)` learns when it closed.
class AccountDialogOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountDialog)
    QML_SINGLETON

public:
    static AccountDialogOpener& instance();
    static AccountDialogOpener* create(QQmlEngine*, QJSEngine*);
    // The account the dialogs made from QML follow; start-up sets it once, tests their own.
    static void setDefaultAccount(AccountDialogAccount account);
    static const AccountDialogAccount& defaultAccount();

    Q_INVOKABLE QvRoute* show(QObject* context, QQmlComponent* content, const QVariantMap& options = {});
    // Whether a member is signed in now (the views hide what would open nothing).
    Q_INVOKABLE bool signedIn() const;

private:
    using QObject::QObject;
};

} // namespace qv::conversations
