/*
 * Adds the jar's cookies to outgoing requests and hands the cookies of responses back to the jar.
 * The two halves are tied by the jar's generation, stamped into the request's extras on the way
 * out and compared on the way back. onResponse therefore needs the request that onRequest
 * returned, or nothing is saved.
 */
#include "services/api/session_cookie_manager.h"

#include "services/api/persistent_session_cookie_jar.h"

#include <functional>

SessionCookieManager::SessionCookieManager(std::shared_ptr<PersistentSessionCookieJar> jar) : _jar(std::move(jar)) {}

QCoro::Task<HttpRequest> SessionCookieManager::onRequest(HttpRequest request)
{
    return loadCookies(std::move(request));
}

QCoro::Task<void> SessionCookieManager::onResponse(HttpRequest request, HttpResponse response)
{
    return saveCookies(std::move(request), std::move(response));
}

QCoro::Task<HttpRequest> SessionCookieManager::loadCookies(HttpRequest request)
{
    // Stamped before the await, so a generation change while the cookies load also keeps the
    // response from being saved.
    request.extras[cookieGenerationExtra] = _jar->quorvaneCookieGeneration();
    const std::vector<SessionCookie> cookies = co_await _jar->loadForRequest(request.url);
    QStringList pairs;
    // A Cookie header already on the request is kept and goes ahead of the jar's cookies.
    if (auto existing = httpHeaderValue(request.headers, "Cookie"); existing && !existing->trimmed().isEmpty())
        pairs.append(QString::fromUtf8(existing->trimmed()));
    for (const SessionCookie& cookie : cookies)
        pairs.append(cookie.toRequestPair());
    if (pairs.isEmpty())
        removeHttpHeader(request.headers, "Cookie");
    else
        setHttpHeader(request.headers, "Cookie", pairs.join(QStringLiteral("; ")).toUtf8());
    co_return request;
}

QCoro::Task<void> SessionCookieManager::saveCookies(HttpRequest request, HttpResponse response)
{
    const auto generation = request.extras.find(cookieGenerationExtra);
    if (generation == request.extras.end())
        co_return;
    const auto* stamped = std::any_cast<qint64>(&generation->second);
    if (!stamped || *stamped != _jar->quorvaneCookieGeneration())
        co_return;
    if (const auto continuation = request.extras.find(cookieContinuationExtra); continuation != request.extras.end()) {
        // The predicate is optional: an empty function does not hold back the save, one that
        // answers false does.
        if (const auto* predicate = std::any_cast<std::function<bool()>>(&continuation->second)) {
            if (*predicate && !(*predicate)())
                co_return;
        }
    }
    std::vector<SessionCookie> cookies;
    for (const QByteArray& line : httpHeaderValues(response.headers, "Set-Cookie")) {
        // Each header is parsed on its own, so an unreadable one is skipped without losing the
        // others.
        if (auto cookie = SessionCookie::parse(QString::fromUtf8(line)))
            cookies.push_back(*cookie);
    }
    if (cookies.empty())
        co_return;
    co_await _jar->saveFromResponse(request.url, std::move(cookies));
}
