#pragma once
// The site administrators' registration codes (QML `RegistrationCodesState`): the list as the server last
// returned it, a new code made with a label and a number of uses (copied to the clipboard as a private
// text unless streamer mode hides invitations), and revocations. Refusals are shown in the server's words.
#include "core/json.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class AppController;

namespace qv::communities {

struct RegistrationCodesAccess
{
    // The three actions; each answers the full list of codes (the creation also the new code's text).
    std::function<QCoro::Task<std::vector<Json>>()> codes;
    std::function<QCoro::Task<Json>(QString label, qint64 maxUses)> create;
    std::function<QCoro::Task<std::vector<Json>>(qint64 codeId)> revoke;
    // Streamer mode hides invitations (asked at each use).
    std::function<bool()> invitesProtected;
    // Puts a secret text on the clipboard.
    std::function<void(const QString&)> copySecret;
    // The signed-in member is a site administrator (role "admin"); `onChange` runs whenever that may have
    // changed, until `receiver` goes.
    std::function<bool()> siteAdmin;
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static RegistrationCodesAccess over(AppController* controller);
    static void setDefault(RegistrationCodesAccess access);
    static const RegistrationCodesAccess& defaultAccess();
};

class RegistrationCodesModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RegistrationCodesState)
    // Rows in the server's order: {id, code, line, revoked}; `line` is already translated.
    Q_PROPERTY(QVariantList codes READ codes NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The two fields' texts: kept until a creation succeeds.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString uses READ uses WRITE setUses NOTIFY changed)
    // The codes are offered: the member is a site administrator.
    Q_PROPERTY(bool available READ available NOTIFY changed)

public:
    static constexpr qint64 maxUses = 100000;
    explicit RegistrationCodesModel(QObject* parent = nullptr);
    RegistrationCodesModel(RegistrationCodesAccess access, QObject* parent = nullptr);

    QVariantList codes() const;
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    bool available() const { return _access.siteAdmin && _access.siteAdmin(); }
    QString label() const { return _label; }
    void setLabel(const QString& label);
    QString uses() const { return _uses; }
    void setUses(const QString& uses);

    // The uses typed: trimmed decimal digits, 0 when empty or not a number; none out of 0 to 100000.
    static std::optional<qint64> usesOf(const QString& text);

    Q_INVOKABLE void open();
    Q_INVOKABLE void createCode();
    Q_INVOKABLE void revokeCode(qint64 codeId);
    // The dialog closed: late replies change nothing.
    Q_INVOKABLE void dismiss() { _shown = false; }
    QCoro::Task<void> load();
    QCoro::Task<void> create();
    QCoro::Task<void> revoke(qint64 codeId);

signals:
    void changed();
    // A transient message (already translated), shown 4 seconds.
    void notice(const QString& text);

private:
    RegistrationCodesAccess _access;
    std::vector<Json> _codes;
    QString _label;
    QString _uses;
    bool _loading = true;
    bool _busy = false;
    bool _shown = true;
};

} // namespace qv::communities
