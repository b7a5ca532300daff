#include "update_fixture.h"

#include <quorvane_engine/method_channel.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

namespace qv::test {

using quorvane::engine::EncodableValue;
using quorvane::engine::StandardMethodCodec;

void FakeHostMessenger::send(const std::string& channel, const std::uint8_t* message, std::size_t size,
                             quorvane::engine::BinaryReply reply) const
{
    const quorvane::engine::MethodCall call = StandardMethodCodec::decodeMethodCall(message, size);
    calls.push_back(call);
    if (!reply)
        return;
    std::optional<Answer> answer;
    if (channel == NativeUpdateService::lifecycleChannel) {
        const auto it = methods.find(call.method);
        if (it != methods.end())
            answer = it->second(call.arguments);
    }
    if (!answer) {
        reply(nullptr, 0);
        return;
    }
    const std::vector<std::uint8_t> bytes =
        answer->error ? StandardMethodCodec::encodeErrorEnvelope(answer->error->first, answer->error->second, {})
                      : StandardMethodCodec::encodeSuccessEnvelope(answer->value);
    reply(bytes.data(), bytes.size());
}

void FakeHostMessenger::setMessageHandler(const std::string& channel, quorvane::engine::BinaryMessageHandler handler)
{
    if (handler)
        _handlers[channel] = std::move(handler);
    else
        _handlers.erase(channel);
}

bool FakeHostMessenger::deliver(const std::string& channel, const std::string& method)
{
    const auto it = _handlers.find(channel);
    if (it == _handlers.end())
        return false;
    const std::vector<std::uint8_t> bytes = StandardMethodCodec::encodeMethodCall({method, EncodableValue()});
    it->second(bytes.data(), bytes.size(), [](const std::uint8_t*, std::size_t) {});
    return true;
}

UpdateFixture::UpdateFixture() = default;

UpdateFixture::~UpdateFixture()
{
    if (_service)
        _service->dispose();
}

NativeUpdateEnvironment UpdateFixture::environment()
{
    NativeUpdateEnvironment environment;
    environment.clock = &clock;
    environment.serverBaseAddress = server.baseUrl();
    environment.supportFolder = &folder;
    environment.messenger = &host;
    environment.processId = 4242;
    environment.executablePath = executablePath;
    environment.scripts = scripts;
    environment.loadScripts = loadScripts;
    environment.exitProcess = [this](int code) { exits << code; };
    environment.refreshShortcuts = [this](bool) -> QCoro::Task<void> {
        ++shortcutRefreshes;
        co_return;
    };
    return environment;
}

NativeUpdateService& UpdateFixture::service()
{
    if (!_service)
        _service = std::make_unique<NativeUpdateService>(environment());
    return *_service;
}

void UpdateFixture::writeWorkspaceFile(const QString& name, const QByteArray& data) const
{
    QDir().mkpath(workspace());
    QFile file(workspaceFile(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

void UpdateFixture::settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        clock.advance(0);
        // Status writes run on the shared pool: let them end so their resumption is queued.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

bool runWithClock(FakeClock& clock, const std::function<bool()>& done, qint64 stepMs, qint64 maxMs,
                  const std::function<bool()>& waitingForNetwork)
{
    for (qint64 passed = 0; !done(); passed += stepMs) {
        if (passed > maxMs)
            return false;
        if (!waitingForNetwork || waitingForNetwork()) {
            // Loopback traffic needs a little real time; timers stay on the fake clock.
            for (int i = 0; i < 20 && !done(); ++i) {
                QEventLoop loop;
                QTimer::singleShot(1, &loop, &QEventLoop::quit);
                loop.exec();
            }
        } else {
            // Work on the shared pool (status writes) runs in real time: the fake clock waits for it, or a
            // slow machine would see minutes of fake time pass while a file is written.
            for (int i = 0; i < 3; ++i) {
                QThreadPool::globalInstance()->waitForDone();
                QCoreApplication::processEvents();
            }
        }
        if (!done())
            clock.advance(stepMs);
    }
    return true;
}

} // namespace qv::test
