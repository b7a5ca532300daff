/*
 * Wires the account tools to the running application by wrapping its controller in a set of
 * callables. The callables share one guarded pointer to the controller and look at it at call
 * time, so they give current state and still answer once the controller is gone. The set is meant
 * to be installed with setDefault before current() is read; until then the shared instance holds
 * empty functions, which a caller must test before calling.
 */
#include "ui/account/account_tools_access.h"

#include "file_picker.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"
#include "ui/foundation/qv_foundation.h"

#include <QPointer>

namespace qv::account {

namespace {

AccountToolsAccess& accountToolsDefault()
{
    static AccountToolsAccess access;
    return access;
}

// Gives no path both when the member cancels and when the picked file has no local path, so
// callers have a single "nothing chosen" case.
QCoro::Task<std::optional<QString>> pickScreenshotFile()
{
    std::vector<std::string> extensions{"png", "jpg", "jpeg", "webp"};
    QCoro::Task<std::optional<qv::files::PlatformFile>> picking =
        qv::files::FilePicker::pickFile(qv::files::FileType::custom, std::move(extensions));
    const std::optional<qv::files::PlatformFile> picked = co_await std::move(picking);
    co_return picked ? picked->path() : std::nullopt;
}

} // namespace

AccountToolsAccess AccountToolsAccess::over(AppController* owner)
{
    QPointer<AppController> controller(owner);
    AccountToolsAccess access;
    access.member = [controller]() -> std::optional<qint64> {
        // The phase must be signedIn too: a user object that exists during another phase does not
        // count as a member here.
        if (!controller || controller->phase() != AppPhase::signedIn || !controller->user())
            return std::nullopt;
        return controller->user()->id();
    };
    access.memberIsAdmin = [controller] { return controller && controller->user() && controller->user()->isAdmin(); };
    access.sessionGeneration = [controller] {
        // -1 stands for "no controller".
        return controller ? controller->server().transport().sessionGeneration() : qint64(-1);
    };
    access.bind = [controller](qint64 memberId) -> std::shared_ptr<ApiChannel> {
        if (!controller)
            return nullptr;
        // Valid while the same member is signed in; the binding itself also stops at a new session.
        return std::make_shared<AccountBinding>(controller->server().transport(), memberId, [controller, memberId] {
            return controller && controller->user() && controller->user()->id() == memberId;
        });
    };
    access.logout = [controller](bool accountDeleted) -> QCoro::Task<void> {
        if (controller)
            co_await controller->logout(accountDeleted);
    };
    access.pickScreenshot = [] { return pickScreenshotFile(); };
    access.protectsPersonal = [] { return QvStreamerMode::instance().protects(QvStreamerMode::Personal); };
    access.controller = [controller]() -> QObject* { return controller.data(); };
    access.dialogs = conversations::AccountDialogAccount::over(owner);
    return access;
}

void AccountToolsAccess::setDefault(AccountToolsAccess access)
{
    // Assigns into the same static object, so a reference obtained earlier from current() sees the
    // new functions.
    accountToolsDefault() = std::move(access);
}

const AccountToolsAccess& AccountToolsAccess::current()
{
    return accountToolsDefault();
}

} // namespace qv::account
