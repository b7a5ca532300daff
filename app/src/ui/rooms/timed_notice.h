#pragma once
// The snack bar of the room views: one text at a time, gone after 4 seconds (a newer one restarts the time).
#include "core/clock.h"

#include <QObject>
#include <QString>
#include <memory>

namespace qv::rooms {

class TimedNotice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    static constexpr qint64 durationMs = 4000;
    explicit TimedNotice(Clock& clock, QObject* parent = nullptr) : QObject(parent), _clock(clock) {}

    QString text() const { return _text; }
    void show(const QString& text)
    {
        _text = text;
        emit changed();
        if (!_timer) {
            _timer = _clock.createTimer();
            connect(_timer.get(), &Timer::timeout, this, [this] {
                _text.clear();
                emit changed();
            });
        }
        _timer->start(durationMs);
    }

signals:
    void changed();

private:
    Clock& _clock;
    QString _text;
    std::unique_ptr<Timer> _timer;
};

} // namespace qv::rooms
