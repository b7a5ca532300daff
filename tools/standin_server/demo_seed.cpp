#include "standin_server/demo_seed.h"

#include "standin_server/password_hash.h"
#include "standin_server/standin_service.h"

namespace qv::standin {

QList<DemoAccount> seedDemo(StandinService& service, const QStringList& passwords)
{
    QList<DemoAccount> accounts = {
        {QStringLiteral("camille"), QStringLiteral("camille@demo.quorvane.example"), {}, false},
        {QStringLiteral("noah"), QStringLiteral("noah@demo.quorvane.example"), {}, false},
    };
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (i < passwords.size() && !passwords[i].isEmpty()) {
            accounts[i].password = passwords[i];
        } else {
            accounts[i].password = randomHex(9);
            accounts[i].generated = true;
        }
    }

    service.database().transaction([&] {
        const auto existing = service.userIdByUsername(accounts[0].username);
        if (existing) {
            for (const DemoAccount& account : accounts) {
                if (const auto id = service.userIdByUsername(account.username))
                    service.setPassword(*id, account.password);
            }
            return;
        }
        QList<qint64> ids;
        for (const DemoAccount& account : accounts)
            ids.append(service.createUser({account.username, account.email, account.password}));
        const qint64 general = service.database().scalarInt(
            QStringLiteral("SELECT id FROM rooms WHERE type = 'public' AND is_default = 1 ORDER BY id LIMIT 1"));
        const qint64 help = service.createPublicRoom(QStringLiteral("Entraide"), ids[0]);
        const qint64 direct = service.createPrivateRoom({ids[0], ids[1]});
        service.addMessage(general, ids[0], QStringLiteral("Bienvenue sur Quorvane !"));
        service.addMessage(general, ids[1], QStringLiteral("Salut Camille, tout le monde est là ?"));
        service.addMessage(help, ids[0], QStringLiteral("Posez vos questions ici."));
        service.addMessage(direct, ids[1], QStringLiteral("On s’appelle ce soir ?"));
        service.addMessage(direct, ids[0], QStringLiteral("Oui, vers 20 h."));
    });
    return accounts;
}

} // namespace qv::standin
