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
    // The password was made by the stand-in (now or at an earlier seeding) and must be shown to the person
    // running it.
    bool generated;
};

// Two members, two public rooms, their direct conversation and a few messages. The passwords are the
// given ones, in order; a missing one is the one kept in `keptPasswordsFile` by an earlier seeding when it
// still opens the account, else a new one. Run again on the same data, it keeps the data, and the sessions
// of every member whose password did not change. The answered passwords always work and are kept in the
// file (readable by its owner only) when one is named.
QList<DemoAccount> seedDemo(StandinService& service, const QStringList& passwords,
                            const QString& keptPasswordsFile = {});

} // namespace qv::standin
