/*
 * Binds a dialog to one member and one session, and carries its single open question. The id and
 * generation are read once at construction; current() compares them with the present ones, and
 * requests carry that test with them. A question is stored with its callback, then answered or
 * dropped. The free functions above the class turn server values into texts to show.
 */
#include "ui/servers/members/server_moderation_dialog.h"

#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_member_roles.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

using qv::Json;
using qv::models::field;

namespace qv::servers {

const QString kAccountChangedText = QStringLiteral(QV_TR_KEY("Le compte actif a changé. Fermez cette fenêtre."));

QString moderationText(const QString& key, const QVariantMap& params)
{
    return AppLanguage::current().text(key, params);
}

QString shownRoleName(const QString& name)
{
    return isServerRoleStandIn(name) ? moderationText(name) : name;
}

QString serverModerationDate(const Json& value)
{
    const QString text = value.is_null() ? QString() : qvTextForm(value);
    QString iso = text;
    if (!iso.contains(QLatin1Char('T'))) {
        const qsizetype space = iso.indexOf(QLatin1Char(' '));
        if (space >= 0)
            iso[space] = QLatin1Char('T');
        // A time without "T" gets one in place of its first space, then a "Z" to mark it as UTC:
        // "2024-03-05 09:07:00" is parsed as "2024-03-05T09:07:00Z".
        iso += QLatin1Char('Z');
    }
    const QDateTime read = QDateTime::fromString(iso, Qt::ISODate);
    if (!read.isValid())
        return text;
    const QDateTime local = read.toLocalTime();
    return local.toString(QStringLiteral("dd/MM/")) + QString::number(local.date().year()) +
           local.toString(QStringLiteral(" HH:mm"));
}

QString serverAuditDetails(const Json& details)
{
    QStringList parts;
    if (!details.is_object())
        return {};
    for (const auto& [key, value] : details.items()) {
        // Nulls, arrays and nested objects are left out.
        if (!value.is_number() && !value.is_boolean() && !value.is_string())
            continue;
        parts << QString::fromStdString(key) + QStringLiteral(" : ") + cutCodePoints(qvTextForm(value), 1000);
    }
    return parts.join(QStringLiteral(" · "));
}

QVariantList serverRoleChips(const Json& member)
{
    QVariantList chips;
    for (const Json& role : visibleServerRoles(member))
        chips.append(QVariantMap{{QStringLiteral("id"), qint64(role["id"].get<qint64>())},
                                 {QStringLiteral("name"), shownRoleName(QString::fromStdString(role["name"].get<std::string>()))},
                                 {QStringLiteral("color"), QString::fromStdString(role["color"].get<std::string>())}});
    return chips;
}

qint64 moderationMemberId(const Json& member)
{
    const Json& id = field(member, "id");
    return qvInt(id.is_null() ? field(member, "user_id") : id);
}

} // namespace qv::servers

// The id and generation are read through _access, not the parameter, which has been moved from by
// then. This relies on _access being declared before them.
ServerModerationDialog::ServerModerationDialog(std::shared_ptr<const ServerModerationAccess> access, bool ownerRequired,
                                               QObject* parent)
    : QObject(parent), _access(std::move(access)), _owner(_access->memberId()), _revision(_access->sessionGeneration()),
      _ownerRequired(ownerRequired)
{
    // The texts the dialogs build follow the interface language (an open question keeps the words it was
    // asked with).
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerModerationDialog::changed);
}

bool ServerModerationDialog::current() const
{
    return _shown && (!_ownerRequired || _owner > 0) && _access->memberId() == _owner &&
           _access->sessionGeneration() == _revision;
}

// Can be called after the dialog is destroyed: the guarded pointer is then null and the answer is
// false.
std::function<bool()> ServerModerationDialog::stillCurrent() const
{
    QPointer<const ServerModerationDialog> self(this);
    return [self] { return self && self->current(); };
}

QCoro::Task<Json> ServerModerationDialog::send(QString name, Json fields)
{
    // The access outlives the dialog's request, which may end after the dialog is gone.
    const std::shared_ptr<const ServerModerationAccess> access = _access;
    co_return co_await access->boundAction(_owner, stillCurrent(), std::move(name), std::move(fields));
}

// Replaces a question still open; the earlier callback is dropped without being called.
void ServerModerationDialog::ask(QVariantMap question, std::function<void(QVariantList)> onConsent)
{
    _question = std::move(question);
    _onConsent = std::move(onConsent);
    emit changed();
}

void ServerModerationDialog::answer(bool consent, const QVariantList& values)
{
    if (_question.isEmpty())
        return;
    // The callback is taken out and the question cleared before it runs, so a callback that asks a
    // further question does not have it wiped. A second answer finds no question and is ignored.
    std::function<void(QVariantList)> next = std::move(_onConsent);
    _onConsent = nullptr;
    _question.clear();
    emit changed();
    if (consent && next)
        next(values);
}

// Nothing sets _shown back to true, so a dismissed dialog never becomes current again. The pending
// callback is discarded unrun.
void ServerModerationDialog::dismiss()
{
    _shown = false;
    _question.clear();
    _onConsent = nullptr;
    emit changed();
}
