#pragma once
// Tells the conversation view that a message to a room has been on its way for a while: a send begins a
// pending delivery and finishes it when it ends, and a pending delivery becomes visible after 2 seconds,
// so that only slow sends show a notice. Listeners hear when a delivery becomes visible and when a
// visible one ends.
#include "core/clock.h"
#include "models/qv_room.h"

#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class MessageDeliveryNotice : public QObject
{
    Q_OBJECT
public:
    // Identifies one send; never given twice.
    using Token = quint64;
    static constexpr qint64 delayMs = 2000;

    explicit MessageDeliveryNotice(qv::Clock& clock, QObject* parent = nullptr);
    ~MessageDeliveryNotice() override;

    Token begin(const QvRoom& room);
    // A token that is not pending (finished, or from before a reset) is ignored.
    void finish(Token token);
    bool visibleFor(const QvRoom& room) const;
    // Forgets every pending delivery without telling anyone.
    void reset();
    void dispose();

signals:
    void changed();

private:
    struct PendingDelivery
    {
        QString roomKey;
        std::unique_ptr<qv::Timer> timer;
        bool visible = false;
    };
    void show(Token token);

    qv::Clock& _clock;
    std::vector<std::pair<Token, PendingDelivery>> _pending;
    Token _nextToken = 1;
    bool _disposed = false;
};
