#pragma once
// What the moderation dialogs share: each is bound to the member who opened it (their id and the session
// generation, taken once when it opens), sends its requests bound to that member, shows only "Le compte
// actif a changé. Fermez cette fenêtre." once either moved, and asks its questions (confirmations, the ban
// reason, the invitation limits, the new owner) through one `question` that the view shows and answers.
// Dismissing a question counts as no.
#include "core/json.h"
#include "ui/servers/members/server_moderation_access.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qv::servers {

extern const QString kAccountChangedText;

// A key of the moderation dialogs in the interface language, its {name} placeholders filled.
QString moderationText(const QString& key, const QVariantMap& params = {});
// A role's name as the member lists show it: a stand-in for a missing name in the interface language.
QString shownRoleName(const QString& name);

// A moderation date: a server time without a "T" ("2024-03-05 09:07:00") is read as UTC, one with a "T" as
// written (local time without a zone); shown in local time as "05/03/2024 10:07". Unreadable text is shown
// as received, an absent value as "".
QString serverModerationDate(const Json& value);
// An audit entry's details: its number, boolean and text values in map order as "key : value" (each value
// cut to 1000 characters), joined with " · ".
QString serverAuditDetails(const Json& details);
// A member's visible roles as the role chips show them: maps id, name, color, best first.
QVariantList serverRoleChips(const Json& member);
// The member's user id: `id`, or `user_id` when `id` is absent.
qint64 moderationMemberId(const Json& member);

} // namespace qv::servers

class ServerModerationDialog : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The account or session changed since the dialog opened: it shows only the account-changed text.
    Q_PROPERTY(bool accountChanged READ accountChanged NOTIFY changed)
    Q_PROPERTY(QString accountChangedText READ accountChangedText NOTIFY changed)
    // The open question, or an empty map: title, text, confirm (the consenting button), fields [{label, text,
    // maxLength, digits}], choices [{id, title}] (a picker: answered with the chosen id).
    Q_PROPERTY(QVariantMap question READ question NOTIFY changed)

public:
    // `ownerRequired`: the dialog is current only for a signed-in member.
    ServerModerationDialog(std::shared_ptr<const ServerModerationAccess> access, bool ownerRequired,
                           QObject* parent = nullptr);

    // Shown, the same signed-in member and the same session generation as when it opened.
    bool current() const;
    bool shown() const { return _shown; }
    bool accountChanged() const { return !current(); }
    QString accountChangedText() const { return qv::servers::moderationText(qv::servers::kAccountChangedText); }
    QVariantMap question() const { return _question; }

    // Answers the open question: `consent` only from its confirming button (or a picked choice), with the
    // fields' texts or the chosen id in `values`.
    Q_INVOKABLE void answer(bool consent, const QVariantList& values = {});
    // The dialog is no longer shown: late results are dropped.
    Q_INVOKABLE void dismiss();
    // A change of the controller: the view re-reads whether the account changed.
    void follow() { emit changed(); }

signals:
    void changed();
    // A transient bar (4 seconds).
    void notice(const QString& text);
    // Another dialog to open over this one, by name.
    void dialogRequested(const QString& name, const QVariantMap& arguments);
    // The dialog asks to be closed.
    void closeRequested();

protected:
    // One request bound to the owner, valid while this dialog is current.
    QCoro::Task<qv::Json> send(QString name, qv::Json fields);
    void ask(QVariantMap question, std::function<void(QVariantList)> onConsent);
    std::function<bool()> stillCurrent() const;

    std::shared_ptr<const ServerModerationAccess> _access;
    qint64 _owner;
    qint64 _revision;

private:
    bool _ownerRequired;
    bool _shown = true;
    QVariantMap _question;
    std::function<void(QVariantList)> _onConsent;
};
