#pragma once

#include "standin_server/standin_server.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace qv::standin::test {

using Json = nlohmann::ordered_json;

struct Reply
{
    int status = 0;
    Json body;            // the decoded JSON object, null when the body is not JSON
    QByteArray raw;
    QByteArray contentType;
    QList<QByteArray> setCookies;

    std::string error() const { return body.is_object() && body.contains("error") && body["error"].is_string()
                                           ? body["error"].get<std::string>() : std::string(); }
};

// A member's side of the protocol over loopback: its own cookie jar and CSRF token, the header every
// request of the client carries, actions as JSON POSTs, multipart uploads and media GETs.
class StandinClient
{
public:
    explicit StandinClient(QUrl base);

    // POSTs {"action": name, "csrf": token when known, ...fields}; keeps a CSRF token that a 2xx reply carries.
    Reply action(const std::string& name, const Json& fields = Json::object(), bool withCsrf = true);
    Reply post(const QString& path, const QByteArray& contentType, const QByteArray& body, bool platformHeader = true);
    Reply get(const QString& path);
    Reply upload(const QString& kind, const QString& fileField, const QString& fileName, const QByteArray& data,
                 bool withCsrf = true);
    // Registers and keeps the session; fails the test when refused.
    Json registerMember(const std::string& username, const std::string& password = "correct horse 1");

    QNetworkCookieJar& cookies() { return *_nam.cookieJar(); }
    QString csrf;

private:
    Reply send(QNetworkReply* reply);

    QUrl _base;
    QNetworkAccessManager _nam; // owns its in-memory cookie jar
};

} // namespace qv::standin::test
