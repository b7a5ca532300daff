#pragma once
// A host game-activity channel driven by the test: the snapshot it answers (a fixed reply, a failure, or a
// reply the test releases later) and the icons it reads.
#include "core/shared_future.h"
#include "services/game_activity/game_activity_channel.h"

#include <initializer_list>
#include <map>
#include <stdexcept>
#include <vector>

class ScriptedGameChannel final : public GameActivityChannel
{
public:
    // A snapshot with the foreground process and (pid, executable, name) entries.
    static qv::Json snapshotOf(qint64 foreground, std::initializer_list<qv::Json> applications)
    {
        qv::Json list = qv::Json::array();
        for (const qv::Json& application : applications)
            list.push_back(application);
        return qv::Json{{"foregroundProcessId", foreground}, {"applications", std::move(list)}};
    }
    static qv::Json app(qint64 pid, const char* executable, const char* name)
    {
        return qv::Json{{"processId", pid}, {"executable", executable}, {"name", name}};
    }

    QCoro::Task<qv::Json> snapshot() override
    {
        ++snapshots;
        if (fail)
            throw std::runtime_error("host unavailable");
        if (hold) {
            qv::SharedFuture<qv::Json> later;
            held.push_back(later);
            co_return co_await later;
        }
        // A copy: g++ 12 moves from a member named in co_return.
        qv::Json answer = reply;
        co_return answer;
    }
    QCoro::Task<std::optional<QByteArray>> readIcon(QString executable) override
    {
        ++iconReads;
        const auto it = icons.find(executable);
        if (it == icons.end())
            co_return std::nullopt;
        std::optional<QByteArray> bytes = it->second;
        co_return bytes;
    }

    qv::Json reply = snapshotOf(0, {});
    bool fail = false;
    bool hold = false;
    std::vector<qv::SharedFuture<qv::Json>> held;
    std::map<QString, QByteArray> icons;
    int snapshots = 0;
    int iconReads = 0;
};
