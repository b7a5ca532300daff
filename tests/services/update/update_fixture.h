#pragma once
// A service built on a fake clock, a private support folder, the loopback fake server and a fake host
// channel that answers the update methods from a script.
#include "services/update/native_update_service.h"

#include "core/fake_clock.h"
#include "services/preferences/preference_file.h"
#include "support/await_task.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <quorvane_engine/binary_messenger.h>
#include <quorvane_engine/standard_codec.h>

#include <QCoreApplication>

#include <functional>
#include <map>
#include <memory>

namespace qv::test {

// The host's side of "quorvane/windows_lifecycle", answering at once. A method without a script is not
// implemented, as when the host has no handler.
class FakeHostMessenger final : public quorvane::engine::BinaryMessenger
{
public:
    struct Answer
    {
        quorvane::engine::EncodableValue value;
        std::optional<std::pair<std::string, std::string>> error;  // code, message
        static Answer success(quorvane::engine::EncodableValue value) { return {std::move(value), {}}; }
        static Answer failure(std::string code, std::string message)
        {
            return {{}, std::make_pair(std::move(code), std::move(message))};
        }
    };
    using Method = std::function<std::optional<Answer>(const quorvane::engine::EncodableValue& arguments)>;

    void send(const std::string& channel, const std::uint8_t* message, std::size_t size,
              quorvane::engine::BinaryReply reply = nullptr) const override;
    void setMessageHandler(const std::string& channel, quorvane::engine::BinaryMessageHandler handler) override;

    // Calls the application's handler of the channel as the host would; false when there is none.
    bool deliver(const std::string& channel, const std::string& method);
    bool hasHandler(const std::string& channel) const { return _handlers.count(channel) > 0; }

    std::map<std::string, Method> methods;
    mutable std::vector<quorvane::engine::MethodCall> calls;

private:
    std::map<std::string, quorvane::engine::BinaryMessageHandler> _handlers;
};

class UpdateFixture
{
public:
    UpdateFixture();
    virtual ~UpdateFixture();

    NativeUpdateEnvironment environment();
    NativeUpdateService& service();
    QString workspace() const { return temp.filePath(QStringLiteral("updates/native")); }
    QString workspaceFile(const QString& name) const { return workspace() + QLatin1Char('/') + name; }
    void writeWorkspaceFile(const QString& name, const QByteArray& data) const;
    // The manifest address's path on the fake server.
    static QByteArray manifestPath() { return "/updates/windows/native/latest.json"; }
    // Lets the event loop and the fake clock run posted work.
    void settle(int rounds = 5);

    FakeClock clock;
    TempAppFolder temp;
    prefs::FixedFolder folder{temp.path()};
    FakeServer server;
    FakeHostMessenger host;
    UpdateScriptTexts scripts{QStringLiteral("launch __DATA__"), QStringLiteral("worker script"),
                              QStringLiteral("broker script")};
    std::function<UpdateScriptTexts()> loadScripts;
    QString executablePath = QStringLiteral("/opt/quorvane/quorvane_native");
    QList<int> exits;
    int shortcutRefreshes = 0;

private:
    std::unique_ptr<NativeUpdateService> _service;
};

// Runs the event loop while the fake clock moves `stepMs` at a time, until `done` or `maxMs` passed; answers
// whether it got done. Each step also gives loopback traffic a little real time, unless `waitingForNetwork`
// says none is under way.
bool runWithClock(FakeClock& clock, const std::function<bool()>& done, qint64 stepMs, qint64 maxMs,
                  const std::function<bool()>& waitingForNetwork = {});

} // namespace qv::test
