#pragma once
// What the stores of a session need from the application around them, and the one way they load a section.
#include "core/log.h"
#include "core/stale_guard.h"
#include "services/api/qv_api_exception.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <typeinfo>

namespace qv {

class SessionHost
{
public:
    virtual ~SessionHost() = default;
    // A server failure of a load that still belongs to the current session: 401 and 419 end the session,
    // the message becomes the visible error.
    virtual void reportError(const QvApiException& error) = 0;
    // A section failed for another reason than the server's answer.
    virtual void reportSecondaryFailure() = 0;
    // Something the views show changed.
    virtual void sessionChanged() = 0;
};

// The loader's value, or `fallback` when it fails. A server failure is reported while `guard` (and
// `isCurrent`, when given) still hold; any other failure as the secondary-section message while the session
// that `guard` watches exists. A reply for an ended session changes nothing.
template<class T>
QCoro::Task<T> loadSection(StaleGuard guard, SessionHost& host, std::function<QCoro::Task<T>()> loader, T fallback,
                           std::function<bool()> isCurrent = {})
{
    std::optional<QvApiException> serverFailure;
    QString otherType;
    try {
        co_return co_await loader();
    } catch (const QvApiException& failure) {
        serverFailure = failure;
    } catch (const std::exception& failure) {
        otherType = QString::fromLatin1(typeid(failure).name());
    } catch (...) {
        otherType = QStringLiteral("unknown");
    }
    // The host owns the session: while the session exists, so does the host.
    if (!guard.owner())
        co_return fallback;
    if (serverFailure) {
        if (guard.stillCurrent() && (!isCurrent || isCurrent()))
            host.reportError(*serverFailure);
    } else {
        qCDebug(lcState).noquote() << QStringLiteral("Quorvane: chargement secondaire ") + otherType + QLatin1Char('\n');
        host.reportSecondaryFailure();
    }
    co_return fallback;
}

} // namespace qv
