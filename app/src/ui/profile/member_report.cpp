/*
 * Keeps a report's text within its limits and sends it under the account set on the dialog. send()
 * checks the form on the spot, then starts sendReport() as a detached coroutine, which reports
 * back through _busy, _error and _sent. That coroutine can outlast the dialog, so it sets _sent or
 * its own failure text only while its guard still holds.
 */
#include "l10n/translation_key.h"
#include "ui/profile/member_report.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "services/api/account/account_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"
#include "ui/foundation/busy_step.h"

namespace qv::profile {

const QString MemberReportDialogState::blankReasonMessage = QStringLiteral(QV_AS_WRITTEN("Indiquez le motif du signalement."));
const QString MemberReportDialogState::sentMessage =
    QStringLiteral(QV_AS_WRITTEN("Signalement envoyé aux administrateurs de la plateforme."));
const QString MemberReportDialogState::failureMessage = QStringLiteral(QV_AS_WRITTEN("Signalement impossible. Réessayez."));

MemberReportDialogState::MemberReportDialogState(QObject* parent) : QObject(parent) {}

MemberReportDialogState::~MemberReportDialogState()
{
    // Makes the requirement that sendReport() puts on its guard false, so a report still under way
    // no longer counts as current.
    _open = false;
}

QObject* MemberReportDialogState::controllerObject() const
{
    return _controller.data();
}

void MemberReportDialogState::setControllerObject(QObject* controller)
{
    // An object of another type casts to null, and send() then stops before sending.
    _controller = qobject_cast<AppController*>(controller);
    emit changed();
}

void MemberReportDialogState::setAccountId(qint64 id)
{
    _accountId = id;
    emit changed();
}

void MemberReportDialogState::setMemberId(qint64 id)
{
    _memberId = id;
    emit changed();
}

void MemberReportDialogState::setReason(const QString& text)
{
    // Cut before comparing: text typed past a full reason cuts back to the stored value and emits
    // nothing.
    const QString cut = cutCodePoints(text, reasonLimit);
    if (cut == _reason)
        return;
    _reason = cut;
    emit changed();
}

void MemberReportDialogState::setDetails(const QString& text)
{
    const QString cut = cutCodePoints(text, detailsLimit);
    if (cut == _details)
        return;
    _details = cut;
    emit changed();
}

void MemberReportDialogState::send()
{
    // A second press while sending or after success does nothing; after a failure _sent is still
    // false, so the member can try again.
    if (_busy || _sent)
        return;
    const QString reason = _reason.trimmed();
    if (reason.isEmpty()) {
        _error = blankReasonMessage;
        emit changed();
        return;
    }
    // Ids still at their initial 0, or a controller already destroyed, end the call without a
    // message.
    if (!_controller || _accountId <= 0 || _memberId <= 0)
        return;
    _error.clear();
    startQuietly(sendReport(reason, _details.trimmed()), "member report", lcUi());
}

QCoro::Task<void> MemberReportDialogState::sendReport(QString reason, QString details)
{
    const QPointer<AppController> controller = _controller;
    const qint64 account = _accountId;
    StaleGuard guard(this);
    guard.require([this] { return _open; });
    QCoro::Task<void> sending = runBusyStep(
        guard, [this](bool busy) { _busy = busy; emit changed(); }, [this](QString text) { _error = text; },
        [this, guard, controller, account, reason, details]() -> QCoro::Task<void> {
            // Bound to the viewer's account: once another member signs in, nothing is sent for them.
            AccountBinding binding(controller->server().transport(), account, [controller, account] {
                return controller && controller->user() && controller->user()->id() == account;
            });
            AccountApi api(binding);
            // Carried out of the catch block so that the failure text, like _sent, is written only
            // after the check that this dialog is still current.
            bool failed = false;
            try {
                co_await api.createReport(reason, _memberId, QStringLiteral("profile"), details);
            } catch (const QvApiException&) {
                // Passed on to runBusyStep, which was given the setter for _error; only other
                // exceptions end in failureMessage.
                throw;
            } catch (...) {
                // Any other failure is still a report that did not go: said so, never left sending.
                failed = true;
            }
            if (!guard.stillCurrent())
                co_return;
            // Neither branch emits changed(); of the two callbacks given to runBusyStep, only the
            // busy one does.
            if (failed)
                _error = failureMessage;
            else
                _sent = true;
        });
    co_await sending;
}

} // namespace qv::profile
