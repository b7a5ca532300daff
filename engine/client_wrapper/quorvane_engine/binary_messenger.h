// Raw messages on named channels. EngineMessenger is the messenger of the engine's C interface; tests may
// implement BinaryMessenger themselves.
#pragma once

#include "quorvane_engine/engine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quorvane::engine {

// Answers one received message; only the first call counts. Dropping every copy of an unanswered reply
// answers it empty, so the sender is never left waiting.
using BinaryReply = std::function<void(const std::uint8_t* data, std::size_t size)>;
using BinaryMessageHandler = std::function<void(const std::uint8_t* message, std::size_t size, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends a message; reply (when given) receives the answer later, on the event loop.
    virtual void send(const std::string& channel, const std::uint8_t* message, std::size_t size,
                      BinaryReply reply = nullptr) const = 0;
    // Installs the handler of a channel on this side; an empty handler removes it.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

class EngineMessenger final : public BinaryMessenger {
public:
    explicit EngineMessenger(QvMessengerRef messenger);
    // Removes the handlers it installed (those not since replaced by another messenger object).
    ~EngineMessenger() override;
    EngineMessenger(const EngineMessenger&) = delete;
    EngineMessenger& operator=(const EngineMessenger&) = delete;

    void send(const std::string& channel, const std::uint8_t* message, std::size_t size,
              BinaryReply reply = nullptr) const override;
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;
    QvMessengerRef ref() const { return _messenger; }

private:
    QvMessengerRef _messenger;
    std::map<std::string, std::unique_ptr<BinaryMessageHandler>> _handlers;
};

} // namespace quorvane::engine
