#pragma once
// What the account tools use of the application: the signed-in member, the session generation, a client
// bound to one member, the sign-out, the screenshot picker, the temporary folder and streamer mode. Set once
// by the application's composition root; tests give their own.
#include "ui/conversations/account/account_dialog.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ApiChannel;
class AppController;

namespace qv::account {

struct AccountToolsAccess
{
    // The signed-in member and their administrator flag; none while nobody is signed in.
    std::function<std::optional<qint64>()> member;
    std::function<bool()> memberIsAdmin;
    std::function<qint64()> sessionGeneration;
    // A client whose every request carries `memberId` and is abandoned once another member is signed in or
    // the session changed; none when there is no server.
    std::function<std::shared_ptr<ApiChannel>(qint64 memberId)> bind;
    // The local sign-out: ordinary (the server is told) or after the account's deletion (it is not).
    std::function<QCoro::Task<void>(bool accountDeleted)> logout;
    // One local image file chosen by the member (PNG, JPEG or WebP); none when they cancel.
    std::function<QCoro::Task<std::optional<QString>>()> pickScreenshot;
    // The folder of temporary copies; the system's when empty.
    QString temporaryFolder;
    // Whether streamer mode hides personal data now.
    std::function<bool()> protectsPersonal;
    // The application controller, for the screens of other areas that take it (the sticker picker).
    std::function<QObject*()> controller;
    // What the account dialogs follow: they close when the member or the phase changes.
    conversations::AccountDialogAccount dialogs;

    static AccountToolsAccess over(AppController* controller);
    static void setDefault(AccountToolsAccess access);
    static const AccountToolsAccess& current();
};

} // namespace qv::account
