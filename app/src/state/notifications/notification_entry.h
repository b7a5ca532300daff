#pragma once
// One entry of the notification centre (a mention, a reply, a friend request or an event reminder), built
// only from a server item that passes every check; anything else is dropped by the reader.
#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QvNotificationEntry
{
public:
    static constexpr int idMaxLength = 96;
    static constexpr int titleMaxCodePoints = 180;
    static constexpr int bodyMaxCodePoints = 500;

    // The entry of a decoded server item, or none when the item breaks a rule.
    static std::optional<QvNotificationEntry> tryParse(const qv::Json& value);

    // A copy marked read.
    QvNotificationEntry asRead() const;

    const QString& id() const { return _id; }
    const QString& kind() const { return _kind; }
    const QString& title() const { return _title; }
    const QString& body() const { return _body; }
    const QDateTime& createdAt() const { return _createdAt; }
    bool read() const { return _read; }
    // The destination kept for the kind: "type" first, every id an integer.
    const qv::Json& destination() const { return _destination; }

private:
    QvNotificationEntry() = default;

    QString _id;
    QString _kind;
    QString _title;
    QString _body;
    QDateTime _createdAt;
    bool _read = false;
    qv::Json _destination;
};
