#include "standin_client.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv::standin::test {

StandinClient::StandinClient(QUrl base)
    : _base(std::move(base))
{
    _nam.setCookieJar(new QNetworkCookieJar(&_nam));
}

// An HTTP error status is a normal result here and is left for the test to judge. Only a reply
// that never finishes fails the test, and the Reply is still filled with what there is.
Reply StandinClient::send(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A guard against a hung server, not a wait: loopback replies arrive in milliseconds.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // A finished signal sent before the connection was made does not come again, so entering the
    // loop then would last until the guard fires.
    if (!reply->isFinished())
        loop.exec();
    Reply result;
    EXPECT_TRUE(reply->isFinished()) << "no reply from the stand-in";
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.raw = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Qt joins repeated Set-Cookie headers into one value with line breaks between them; splitting
    // gives one entry for each cookie.
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            result.setCookies.append(value.split('\n'));
    }
    // The last argument turns parse exceptions off. Text that is not JSON, an empty body included,
    // gives a discarded value, which becomes null below.
    result.body = Json::parse(result.raw.constData(), result.raw.constData() + result.raw.size(), nullptr, false);
    if (result.body.is_discarded())
        result.body = nullptr;
    reply->deleteLater();
    return result;
}

Reply StandinClient::post(const QString& path, const QByteArray& contentType, const QByteArray& body, bool platformHeader)
{
    QNetworkRequest request(_base.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept", "application/json");
    if (platformHeader)
        request.setRawHeader("X-Quorvane-Platform", "windows");
    return send(_nam.post(request, body));
}

Reply StandinClient::action(const std::string& name, const Json& fields, bool withCsrf)
{
    Json body = Json::object();
    body["action"] = name;
    if (withCsrf && !csrf.isEmpty())
        body["csrf"] = csrf.toStdString();
    // The fields are copied last, so a test can replace the action or the token, for example with
    // a wrong "csrf".
    for (const auto& [key, value] : fields.items())
        body[key] = value;
    const std::string text = body.dump();
    Reply reply = post(QStringLiteral("api/index.php"), "application/json", QByteArray::fromStdString(text));
    // A refused request leaves the earlier token in place.
    if (reply.status >= 200 && reply.status < 300 && reply.body.contains("csrf") && reply.body["csrf"].is_string())
        csrf = QString::fromStdString(reply.body["csrf"].get<std::string>());
    return reply;
}

Reply StandinClient::get(const QString& path)
{
    QNetworkRequest request(_base.resolved(QUrl(path)));
    request.setRawHeader("X-Quorvane-Platform", "windows");
    return send(_nam.get(request));
}

Reply StandinClient::upload(const QString& kind, const QString& fileField, const QString& fileName,
                            const QByteArray& data, bool withCsrf)
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const auto field = [&](const QString& name, const QByteArray& value, const QString& file = {}) {
        QHttpPart part;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(name);
        if (!file.isEmpty())
            disposition += QStringLiteral("; filename=\"%1\"").arg(file);
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        part.setBody(value);
        form->append(part);
    };
    // Unlike in action(), the field is sent even while the token is still empty.
    if (withCsrf)
        field(QStringLiteral("csrf"), csrf.toUtf8());
    field(QStringLiteral("kind"), kind.toUtf8());
    field(fileField, data, fileName);
    QNetworkRequest request(_base.resolved(QUrl(QStringLiteral("api/upload.php"))));
    request.setRawHeader("X-Quorvane-Platform", "windows");
    QNetworkReply* reply = _nam.post(request, form);
    // The network manager does not take over the form, which must outlive the transfer. As a child
    // of the reply it is freed when send() lets the reply go.
    form->setParent(reply);
    return send(reply);
}

Json StandinClient::registerMember(const std::string& username, const std::string& password)
{
    const Json fields = {{"username", username}, {"email", username + "@test.example"}, {"password", password},
                         {"invite_code", ""}};
    const Reply reply = action("register", fields, false);
    EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
    return reply.body.value("user", Json::object());
}

} // namespace qv::standin::test
