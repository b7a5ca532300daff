#pragma once

#include "services/http/http_client.h"

#include <memory>

class PersistentSessionCookieJar;

// Request option keys read and written by the cookie manager.
inline const QString cookieGenerationExtra = QStringLiteral("quorvane.cookie_generation");
inline const QString cookieContinuationExtra = QStringLiteral("quorvane.cookie_continuation");

// The HTTP client's cookie step: adds the jar's cookies to every request (stamped with the jar's
// generation) and stores a reply's cookies only while that generation is unchanged and the request's
// continuation predicate, when it carries one, still answers true.
class SessionCookieManager : public HttpInterceptor
{
public:
    explicit SessionCookieManager(std::shared_ptr<PersistentSessionCookieJar> jar);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<void> onResponse(HttpRequest request, HttpResponse response) override;

    QCoro::Task<HttpRequest> loadCookies(HttpRequest request);
    QCoro::Task<void> saveCookies(HttpRequest request, HttpResponse response);

private:
    std::shared_ptr<PersistentSessionCookieJar> _jar;
};
