#pragma once

// The feature units over the root transport and over an account binding, talking to the fake server, and a
// table runner that checks, for each operation, the exact request body (keys in order) and the result read
// from a canned reply.

#include "core/fake_clock.h"
#include "core/json.h"
#include "services/api/account/account_api.h"
#include "services/api/calls/calls_api.h"
#include "services/api/community/community_api.h"
#include "services/api/media/media_api.h"
#include "services/api/messages/messages_api.h"
#include "services/api/rooms/known_workspace.h"
#include "services/api/rooms/rooms_api.h"
#include "services/api/servers/servers_api.h"
#include "services/api/study/study_api.h"
#include "services/api/transport/account_binding.h"
#include "services/api/transport/api_transport.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv::test {

using Json = qv::Json;

// Every feature unit over one channel (the root transport or an account binding), with the workspace
// their "rooms" replies fill.
struct Units {
    explicit Units(ApiChannel& over)
        : channel(over), account(over), rooms(over, workspace), messages(over), media(over), community(over),
          servers(over), calls(over, workspace), study(over)
    {
    }
    ApiChannel& channel;
    KnownWorkspace workspace;
    AccountApi account;
    RoomsApi rooms;
    MessagesApi messages;
    MediaApi media;
    CommunityApi community;
    ServersApi servers;
    CallsApi calls;
    StudyApi study;
};

// The binding a BoundUnits is made over, made before its units (a base of its own).
struct BindingHolder {
    BindingHolder(ApiTransport& root, qint64 userId, std::function<bool()> stillValid)
        : binding(root, userId, std::move(stillValid))
    {
    }
    AccountBinding binding;
};

// The units over a binding to one member.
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
                value.emplace(co_await task);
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

} // namespace qv::test
