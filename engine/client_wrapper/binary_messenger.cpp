#include "quorvane_engine/binary_messenger.h"

#include <utility>

namespace quorvane::engine {

namespace {

// Which messenger object currently serves each channel of a C messenger; several wrapper objects may share
// one C messenger (every registrar of an engine does). Never destroyed: messengers owned by other static
// objects (the registrar manager) still update it while the process exits.
std::map<std::pair<QvMessengerRef, std::string>, const EngineMessenger*>& owners()
{
    static auto* map = new std::map<std::pair<QvMessengerRef, std::string>, const EngineMessenger*>();
    return *map;
}

struct PendingReply {
    PendingReply(QvMessengerRef messenger, const QvResponseHandle* handle) : messenger(messenger), handle(handle) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    QvMessengerRef messenger;
    const QvResponseHandle* handle;
    bool answered = false;

    void answer(const std::uint8_t* data, std::size_t size)
    {
        if (answered)
            return;
        answered = true;
        QvMessengerSendResponse(messenger, handle, data, size);
    }
    ~PendingReply() { answer(nullptr, 0); }
};

void onMessage(QvMessengerRef messenger, const QvChannelMessage* message, void* userData)
{
    auto pending = std::make_shared<PendingReply>(messenger, message->response_handle);
    try {
        const auto& handler = *static_cast<BinaryMessageHandler*>(userData);
        // The handler may install another handler for this channel; keep a copy alive during the call.
        const BinaryMessageHandler call = handler;
        call(message->message, message->message_size,
             [pending](const std::uint8_t* data, std::size_t size) { pending->answer(data, size); });
    } catch (...) {
        // Raw handlers have no error format; an escaped exception is answered empty.
        pending->answer(nullptr, 0);
    }
}

void onReply(const std::uint8_t* data, std::size_t size, void* userData)
{
    std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(userData));
    try {
        (*reply)(data, size);
    } catch (...) {
    }
}

} // namespace

EngineMessenger::EngineMessenger(QvMessengerRef messenger) : _messenger(messenger) {}

EngineMessenger::~EngineMessenger()
{
    for (const auto& [channel, handler] : _handlers) {
        const auto it = owners().find({_messenger, channel});
        if (it != owners().end() && it->second == this) {
            owners().erase(it);
            QvMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
        }
    }
}

void EngineMessenger::send(const std::string& channel, const std::uint8_t* message, std::size_t size,
                           BinaryReply reply) const
{
    if (!reply) {
        QvMessengerSend(_messenger, channel.c_str(), message, size);
        return;
    }
    auto boxed = std::make_unique<BinaryReply>(std::move(reply));
    if (QvMessengerSendWithReply(_messenger, channel.c_str(), message, size, onReply, boxed.get()))
        boxed.release(); // freed by onReply
}

void EngineMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler)
{
    if (!handler) {
        const auto it = owners().find({_messenger, channel});
        if (it != owners().end() && it->second == this)
            owners().erase(it);
        QvMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
        _handlers.erase(channel);
        return;
    }
    auto boxed = std::make_unique<BinaryMessageHandler>(std::move(handler));
    QvMessengerSetCallback(_messenger, channel.c_str(), onMessage, boxed.get());
    owners()[{_messenger, channel}] = this;
    _handlers[channel] = std::move(boxed);
}

} // namespace quorvane::engine
