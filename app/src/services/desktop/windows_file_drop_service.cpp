/*
 * Turns the host's messages about dropped files into a Qt signal and passes the
 * start-with-the-system switch through to the host. A drop arrives at the channel handler that
 * drops() installs, goes through acceptedFiles and reaches listeners as dropped() when at least
 * one path is left. The startup calls keep no state: each is a single request on its own channel.
 */
#include "services/desktop/windows_file_drop_service.h"

#include "services/native_channels/native_channel_error.h"

#include "core/whole_match.h"

#include "quorvane_engine/method_channel.h"

#include <QPointer>

namespace engine = quorvane::engine;

namespace {

#if defined(_WIN32)
constexpr bool driveLetterPaths = true;
#else
constexpr bool driveLetterPaths = false;
#endif

} // namespace

WindowsFileDropService::WindowsFileDropService(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), _messenger(messenger)
{
}

WindowsFileDropService::~WindowsFileDropService()
{
    // Only an instance that installed the handler removes it, so destroying one whose drops() was
    // never called leaves the channel alone.
    if (_handlerInstalled && _messenger)
        engine::MethodChannel(_messenger, channelName).setMethodCallHandler({});
}

bool WindowsFileDropService::isAcceptedPath(const QString& path)
{
    if (path.size() >= 32768 || path.contains(QChar(u'\0')))
        return false;
    if (!driveLetterPaths)
        return path.startsWith(QLatin1Char('/'));
    // The tail also matches line breaks, which a dot would not by default; only the first three
    // characters are constrained.
    static const QRegularExpression drive = qv::wholeRegex(QStringLiteral("[A-Za-z]:\\\\[\\s\\S]*"));
    return qv::wholeMatch(drive, path);
}

QStringList WindowsFileDropService::acceptedFiles(const QStringList& paths)
{
    QStringList accepted;
    for (const QString& path : paths)
        if (isAcceptedPath(path))
            accepted << path;
    // The cut comes before the removal of repeats: A, A, B, C, D becomes A, A, B, C and then A, B,
    // C.
    accepted = accepted.mid(0, maxFiles);
    accepted.removeDuplicates();
    return accepted;
}

WindowsFileDropService& WindowsFileDropService::drops()
{
    if (!_handlerInstalled && _messenger) {
        _handlerInstalled = true;
        QPointer<WindowsFileDropService> self(this);
        engine::MethodChannel(_messenger, channelName)
            .setMethodCallHandler([self](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                // The host is answered before anything is checked, so a call ignored below still
                // gets its reply.
                result->success();
                const auto* list = call.arguments.getIf<engine::EncodableList>();
                if (!self || call.method != "filesDropped" || !list)
                    return;
                QStringList paths;
                for (const engine::EncodableValue& value : *list)
                    if (const auto* text = value.getIf<std::string>())
                        paths << QString::fromStdString(*text);
                const QStringList files = acceptedFiles(paths);
                if (!files.isEmpty())
                    emit self->dropped(files);
            });
    }
    return *this;
}

QCoro::Task<bool> WindowsStartupService::isEnabled(engine::BinaryMessenger* messenger)
{
    const engine::EncodableValue reply = co_await invokeNativeMethod(messenger, channelName, "isEnabled", {});
    const bool* enabled = reply.getIf<bool>();
    co_return enabled && *enabled;
}

QCoro::Task<void> WindowsStartupService::setEnabled(engine::BinaryMessenger* messenger, bool enabled)
{
    co_await invokeNativeMethod(messenger, channelName, "setEnabled", engine::EncodableValue(enabled));
}
