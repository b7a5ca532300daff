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

// The large data set of the memory measurement, for the first demo member (the second is in every room too):
// `rooms` groups named "Salle 0001"…, the last of them "Grande salle" holding `messages` messages, one a second
// up to now, from both members in turn. Added once: a data folder that has "Grande salle" is left as it is.
// Answers the id of "Grande salle", or 0 when rooms is 0 or the demo members are missing.
qint64 seedBulk(StandinService& service, int rooms, int messages);

} // namespace qv::standin
