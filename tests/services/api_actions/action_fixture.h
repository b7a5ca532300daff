#pragma once

// The feature units over the root transport and over an account binding, talking to the fake server, and a
// table runner that checks, for each operation, the exact request body (keys in order) and the result read
// from a canned reply.

#include "core/fake_clock.h"
#include "core/json.h"
#include "services/api/api_units.h"
#include "services/api/transport/account_binding.h"
#include "services/api/transport/api_transport.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCoro/QCoroTask>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv::test {

using Json = qv::Json;

using Units = ApiUnits;

// The binding a BoundUnits is made over, made before its units (a base of its own).
struct BindingHolder {
    BindingHolder(ApiTransport& root, qint64 userId, std::function<bool()> stillValid)
        : binding(root, userId, std::move(stillValid))
    {
    }
    AccountBinding binding;
};

// The units over a binding to one member (as a signed-in session makes them).
struct BoundUnits : BindingHolder, Units {
    BoundUnits(ApiTransport& root, qint64 userId, std::function<bool()> stillValid)
        : BindingHolder(root, userId, std::move(stillValid)), Units(binding)
    {
    }
};

using ActionCall = std::function<QCoro::Task<Json>(Units&)>;

// One operation: what it sends for a typical call, the reply it gets and the result it makes of it.
struct ActionCase {
    const char* label;
    ActionCall call;
    const char* sent;   // the request body, exactly (without "expected_user_id")
    const char* reply;  // the reply body
    const char* result; // the operation's result as JSON ("null" for none)
};

// One local refusal: nothing may be sent.
struct RefusalCase {
    const char* label;
    ActionCall call;
    const char* message;
    std::optional<int> status;
};

// Lists built outside the awaited expression (g++ 12 refuses braced lists inside a co_await).
template <class... T>
QList<qint64> ids(T... values)
{
    return QList<qint64>{qint64(values)...};
}

template <class... T>
QStringList texts(T... values)
{
    return QStringList{QString::fromUtf8(values)...};
}

inline Json rowsJson(const std::vector<Json>& rows)
{
    Json list = Json::array();
    for (const Json& row : rows)
        list.push_back(row);
    return list;
}

// Runs the loop until the task has finished and hands back its value or throws its exception (a failed
// task would leave QCoro::waitFor's loop running).
template <class T>
T finish(QCoro::Task<T> task)
{
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value.emplace(0);
            } else {
                T result = co_await task;
                value.emplace(std::move(result));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<void> running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

class ActionTest : public ::testing::Test {
protected:
    static constexpr qint64 kBoundUser = 77;

    void SetUp() override
    {
        transport = ApiTransport::createWith(server.baseUrl().toString(), folder.filePath(QStringLiteral("cookies")));
        transport->setActionClock(&clock);
        api = std::make_unique<Units>(*transport);
        bound = bindTo([] { return true; }, kBoundUser);
    }

    std::unique_ptr<BoundUnits> bindTo(std::function<bool()> stillValid, qint64 userId)
    {
        return std::make_unique<BoundUnits>(*transport, userId, std::move(stillValid));
    }

    // Runs the loop until the condition holds (loopback replies take milliseconds; the limit only stops a
    // broken test from hanging).
    static void waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer limit;
        limit.start();
        while (!condition() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(condition());
    }

    template <class T>
    static T run(QCoro::Task<T> task)
    {
        return finish(std::move(task));
    }

    template <class T>
    static QvApiException failure(QCoro::Task<T> task)
    {
        try {
            finish(std::move(task));
        } catch (const QvApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the operation did not fail";
        return QvApiException(QString());
    }

    Json body(qsizetype index = -1) const
    {
        const auto& requests = server.requests();
        if (requests.isEmpty())
            return Json();
        return parseJson(requests.at(index < 0 ? requests.size() - 1 : index).body);
    }

    // Every case on the given client: the request body (plus "expected_user_id" on a bound client) and
    // the result.
    void runCases(const std::vector<ActionCase>& cases, Units& client, std::optional<qint64> expectedUser)
    {
        for (const ActionCase& c : cases) {
            SCOPED_TRACE(c.label);
            server.clearRequests();
            server.enqueue(FakeReply::json(c.reply));
            Json result;
            try {
                result = finish(c.call(client));
            } catch (const std::exception& error) {
                ADD_FAILURE() << "failed: " << error.what();
                continue;
            }
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_EQ(server.requests().first().path(), QByteArray("/api/index.php"));
            Json expected = Json::parse(c.sent);
            if (expectedUser)
                expected["expected_user_id"] = *expectedUser;
            EXPECT_EQ(body().dump(), expected.dump());
            EXPECT_EQ(result.dump(), Json::parse(c.result).dump());
        }
    }

    void runRefusals(const std::vector<RefusalCase>& cases, Units& client)
    {
        for (const RefusalCase& c : cases) {
            SCOPED_TRACE(c.label);
            server.clearRequests();
            const QvApiException error = failure(c.call(client));
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(error.statusCode(), c.status);
            EXPECT_TRUE(server.requests().isEmpty());
        }
    }

    FakeServer server;
    TempAppFolder folder;
    FakeClock clock;
    std::unique_ptr<ApiTransport> transport;
    std::unique_ptr<Units> api;
    std::unique_ptr<BoundUnits> bound;
};

// ---- rooms the room and message operations act on ----

inline QvRoom room(const char* map, const char* type)
{
    return QvRoom::fromJson(Json::parse(map), QString::fromUtf8(type));
}

inline QvRoom publicChannel() { return room(R"({"id":5})", "public"); }
inline QvRoom directConversation() { return room(R"({"id":6})", "private"); }
inline QvRoom group() { return room(R"({"id":7,"is_group":true})", "private"); }
inline QvRoom serverChannel()
{
    return room(R"({"id":11,"server_id":3,"category_id":2,"icon":"hash","channel_kind":"announcement","is_nsfw":true})",
                "public");
}

inline Json roomJson(const QvRoom& r)
{
    Json out = Json::object();
    out["id"] = r.id();
    out["name"] = toStd(r.name());
    out["type"] = toStd(r.type());
    return out;
}

inline Json messagesJson(const std::vector<QvMessage>& messages)
{
    Json out = Json::array();
    for (const QvMessage& message : messages)
        out.push_back({{"id", message.id()}, {"body", toStd(message.body())}});
    return out;
}

// ---- uploads: the multipart form each one sends ----

// The parts of a multipart/form-data body, each as "name=value" or, for a file, "name@filename".
inline QStringList formParts(const FakeRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return {QStringLiteral("(not multipart)")};
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QStringList parts;
    const QByteArray& body = request.body;
    const QByteArray delimiter = "--" + boundary;
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        if (body.mid(from, 2) == "--")
            break;
        const qsizetype next = body.indexOf(delimiter, from);
        QByteArray part = body.mid(from, next - from);
        if (part.startsWith("\r\n"))
            part = part.mid(2);
        if (part.endsWith("\r\n"))
            part.chop(2);
        const qsizetype split = part.indexOf("\r\n\r\n");
        const QByteArray headers = part.left(split);
        const QByteArray content = part.mid(split + 4);
        static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
        const QString headerText = QString::fromUtf8(headers);
        const QString name = nameRe.match(headerText).captured(1);
        const auto file = fileRe.match(headerText);
        parts.append(file.hasMatch() ? name + QLatin1Char('@') + file.captured(1)
                                     : name + QLatin1Char('=') + QString::fromUtf8(content));
        from = next;
    }
    return parts;
}

using UploadCall = std::function<QCoro::Task<Json>(Units&, const QString& file)>;

struct UploadCase {
    const char* label;
    UploadCall call;
    const char* path;     // the endpoint requested
    const char* form;     // the parts, joined with " | "
    const char* reply;
    const char* result;
};

class UploadTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        file = folder.write(QStringLiteral("pictures/icon.png"), QByteArray("PNGDATA"));
    }

    void runUploads(const std::vector<UploadCase>& cases, Units& client)
    {
        for (const UploadCase& c : cases) {
            SCOPED_TRACE(c.label);
            server.clearRequests();
            server.enqueue(FakeReply::json(c.reply));
            Json result;
            try {
                result = finish(c.call(client, file));
            } catch (const std::exception& error) {
                ADD_FAILURE() << "failed: " << error.what();
                continue;
            }
            ASSERT_EQ(server.requests().size(), 1);
            const FakeRequest& request = server.requests().first();
            EXPECT_EQ(request.path(), QByteArray(c.path));
            EXPECT_EQ(formParts(request).join(QStringLiteral(" | ")), QString::fromUtf8(c.form));
            EXPECT_EQ(result.dump(), Json::parse(c.result).dump());
        }
    }

    // The connection closes without an answer, however often the transport tries again.
    void dropEveryRequest()
    {
        server.setHandler([](const FakeRequest&) {
            FakeReply reply;
            reply.drop = true;
            return std::optional<FakeReply>(reply);
        });
    }

    QString file;
};

inline const char* const kMedia = R"({"media":{"url":"uploads/x/1.png"}})";

} // namespace qv::test
