/*
 * Ties a dialog to the member who was signed in when it opened. showAccountDialog reads the
 * member's id, notes the route on top, calls `open`, then hangs a watch object on the new route.
 * When a change is reported to that object, the current member is compared with the first one and,
 * if they differ, routes are removed down to the noted one. The awaiting form adds the wait for
 * the route's result, and the QML singleton feeds the same function with one process-wide default
 * account.
 */
#include "ui/conversations/account/account_dialog.h"

#include "state/app_controller.h"
#include "ui/foundation/qv_foundation.h"

#include <QQmlEngine>

namespace qv::conversations {

namespace {

// Closes every route above `base`, from the top; all but the first route when `base` left the stack.
void closeAccountRoutesAbove(QvNavigator* navigator, QvRoute* base)
{
    // The top is read again on each pass, so the loop relies on removeRoute taking the route off
    // the stack at once.
    while (navigator && navigator->depth() > 1) {
        QvRoute* top = navigator->currentRoute();
        if (top == base)
            break;
        navigator->removeRoute(top);
    }
}

AccountDialogAccount& defaultAccountDialogAccount()
{
    static AccountDialogAccount account;
    return account;
}

} // namespace

AccountDialogAccount AccountDialogAccount::over(AppController* owner)
{
    // The lambdas hold a weak pointer: an account that outlives the controller reports no member
    // and connects nothing.
    QPointer<AppController> controller(owner);
    AccountDialogAccount account;
    account.member = [controller]() -> std::optional<qint64> {
        if (!controller || controller->phase() != AppPhase::signedIn || !controller->user())
            return std::nullopt;
        return controller->user()->id();
    };
    account.watch = [controller](QObject* receiver, std::function<void()> onChange) {
        if (!controller)
            return;
        QObject::connect(controller, &AppController::changed, receiver, onChange);
        QObject::connect(controller, &AppController::phaseChanged, receiver, onChange);
    };
    return account;
}

QvRoute* showAccountDialog(QObject* context, const AccountDialogAccount& account,
                           const std::function<QvRoute*()>& open)
{
    const std::optional<qint64> member = account.member ? account.member() : std::nullopt;
    QvNavigator* navigator = QvNavigator::of(context);
    if (!member || !navigator || !open)
        return nullptr;
    // Read before `open` pushes the dialog; read afterwards, the base would be the dialog itself
    // and the closing loop would stop at once.
    QPointer<QvRoute> base = navigator->currentRoute();
    QvRoute* dialog = open();
    if (!dialog)
        return nullptr;
    // The watch lives with the dialog and stops when it ends: a closed dialog closes nothing later.
    auto* watch = new QObject(dialog);
    QObject::connect(dialog, &QvRoute::ended, watch, [watch] { watch->deleteLater(); });
    if (account.watch) {
        const auto memberNow = account.member;
        QPointer<QvNavigator> stack(navigator);
        QPointer<QvRoute> shown(dialog);
        const qint64 opener = *member;
        account.watch(watch, [memberNow, stack, shown, base, opener] {
            if (!shown || shown->closing())
                return;
            const std::optional<qint64> now = memberNow();
            // With opener 7, a change that still reports 7 leaves the dialog open; 9, or no
            // member, closes it.
            if (now && *now == opener)
                return;
            closeAccountRoutesAbove(stack, base);
        });
    }
    return dialog;
}

QCoro::Task<std::optional<QVariant>> awaitAccountDialog(QObject* context, AccountDialogAccount account,
                                                        std::function<QvRoute*()> open)
{
    QPointer<QvRoute> dialog = showAccountDialog(context, account, open);
    if (!dialog)
        co_return std::nullopt;
    QCoro::Task<std::optional<QVariant>> closed = dialog->result();
    co_return co_await closed;
}

AccountDialogOpener& AccountDialogOpener::instance()
{
    static auto* opener = new AccountDialogOpener;
    return *opener;
}

AccountDialogOpener* AccountDialogOpener::create(QQmlEngine*, QJSEngine*)
{
    AccountDialogOpener* opener = &instance();
    // The instance is shared and never deleted, so the engine must not take ownership of it.
    QQmlEngine::setObjectOwnership(opener, QQmlEngine::CppOwnership);
    return opener;
}

void AccountDialogOpener::setDefaultAccount(AccountDialogAccount account)
{
    defaultAccountDialogAccount() = std::move(account);
}

const AccountDialogAccount& AccountDialogOpener::defaultAccount()
{
    return defaultAccountDialogAccount();
}

QvRoute* AccountDialogOpener::show(QObject* context, QQmlComponent* content, const QVariantMap& options)
{
    return showAccountDialog(context, defaultAccount(), [context, content, options] {
        return QvFoundation::create(nullptr, nullptr)->showDialog(context, content, options);
    });
}

bool AccountDialogOpener::signedIn() const
{
    const AccountDialogAccount& account = defaultAccount();
    // An account without a `member` function counts as signed out, as it does in
    // showAccountDialog.
    return account.member && account.member().has_value();
}

} // namespace qv::conversations
