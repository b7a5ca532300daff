#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::standin {

class StandinService;

struct DemoAccount
{
    QString username;
    QString email;
    QString password;
    bool generated; // the password was made here and must be shown to the person running the server
};

// Two members, two public rooms, their direct conversation and a few messages. The passwords are the
// given ones, in order; missing ones are generated. Run again on the same data, it keeps the data and
// resets the two passwords, so the answered passwords always work.
QList<DemoAccount> seedDemo(StandinService& service, const QStringList& passwords);

} // namespace qv::standin
