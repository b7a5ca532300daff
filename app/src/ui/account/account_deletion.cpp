/*
 * Holds the state of the account deletion form and turns it into the server's request. Loading
 * fills `_info`, from which the warning, server rows and methods are rebuilt at each read, while
 * the form's setters store input and are ignored when busy. `prepareDeletion` checks the input,
 * stores the request and leaves the model busy; `confirmDeletion` must follow, with yes or no, to
 * send or drop it and free the form. After each wait, the coroutines check that the model still
 * exists and is open before they touch it.
 */
#include "ui/account/account_deletion.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/api/transport/api_channel.h"
#include "ui/account/account_tools_access.h"
#include "ui/account/account_values.h"

#include <QPointer>
#include <QRegularExpression>

#include <utility>

namespace qv::account {

const QString AccountDeletionModel::failureMessage = QStringLiteral(QV_AS_WRITTEN("Opération impossible. Réessayez."));
const QString AccountDeletionModel::confirmationMessage = QStringLiteral(QV_AS_WRITTEN("Saisissez exactement SUPPRIMER."));
const QString AccountDeletionModel::identityMessage =
    QStringLiteral(QV_AS_WRITTEN("Confirmez votre identité avec le mot de passe ou le code reçu par e-mail."));

namespace {

// The word the member types to confirm, also sent as the request's confirmation.
const QString kConfirmWord = QStringLiteral(QV_AS_WRITTEN("SUPPRIMER"));

QString serverName(const Json& server)
{
    return qvTextForm(models::field(server, "name"));
}

qint64 serverIdOf(const Json& server)
{
    // An id that cannot be read as an integer becomes 0.
    return intFromTextForm(models::field(server, "id")).value_or(0);
}

// Anything but an array gives an empty list, and entries that are not strings are skipped.
QStringList textEntries(const Json& list)
{
    QStringList texts;
    if (list.is_array())
        for (const Json& entry : list)
            if (entry.is_string())
                texts << qv::toQString(entry);
    return texts;
}

} // namespace

// Each server is tried for deletion, then retention, then transfer, and the first match moves on
// to the next server. The permissions are tested again here against the server's own data, because
// `chooseServer` stores any value unchecked. A throw discards the whole list, so a partial set of
// actions is never returned.
Json accountOwnershipActions(const std::vector<Json>& ownedServers, const QMap<qint64, QString>& choices)
{
    // "transfer:42" matches; "transfer:0", "transfer:042" and "transfer:-4" do not.
    static const QRegularExpression transfer = qv::wholeRegex(QStringLiteral("transfer:([1-9][0-9]*)"));
    Json actions = Json::array();
    for (const Json& server : ownedServers) {
        const qint64 id = serverIdOf(server);
        // A server without a choice yields an empty string, which matches no branch and ends at
        // the throw.
        const QString choice = choices.value(id);
        const bool official = isExactlyTrue(server, "is_official");
        if (choice == u"delete" && isExactlyTrue(server, "can_delete") && !official) {
            actions.push_back({{"server_id", id}, {"action", "delete"}});
            continue;
        }
        if (choice == u"retain" && isExactlyTrue(server, "can_retain_unavailable_owner")) {
            actions.push_back({{"server_id", id}, {"action", "retain_unavailable_owner"}});
            continue;
        }
        const QRegularExpressionMatch match = qv::wholeMatchResult(transfer, choice);
        if (match.hasMatch()) {
            bool readable = false;
            // The pattern sets no limit on the digits, so `readable` turns false when the number
            // does not fit in 64 bits.
            const qint64 heir = match.captured(1).toLongLong(&readable);
            const Json& candidates = models::field(server, "transfer_candidates");
            bool offered = false;
            // The heir must be among the candidates listed for this very server. Ids are compared
            // as text, so a candidate counts when its text form is exactly the heir's decimal
            // digits.
            if (readable && candidates.is_array())
                for (const Json& candidate : candidates)
                    if (candidate.is_object() && qvTextForm(models::field(candidate, "id")) == QString::number(heir))
                        offered = true;
            if (offered) {
                actions.push_back({{"server_id", id}, {"action", "transfer"}, {"transfer_user_id", heir}});
                continue;
            }
        }
        throw QvApiException(QStringLiteral(QV_AS_WRITTEN("Choisissez quoi faire du serveur « ")) + serverName(server)
                             + QStringLiteral(QV_AS_WRITTEN(" ».")));
    }
    return actions;
}

AccountDeletionModel::AccountDeletionModel(QObject* parent) : QObject(parent) {}

AccountDeletionModel::~AccountDeletionModel()
{
    _open = false;
}

// The same id is taken again only while no client is bound, which lets a binding that gave nothing
// be retried without reloading a working one.
void AccountDeletionModel::setMemberId(qint64 id)
{
    // The view sets the member once it knows it; nothing is asked for nobody.
    if (id <= 0 || (id == _memberId && _client))
        return;
    _memberId = id;
    const AccountToolsAccess& access = AccountToolsAccess::current();
    // Without a binder the client is null, and loading then ends with the general failure message.
    setClient(access.bind ? access.bind(id) : nullptr, access.protectsPersonal);
}

void AccountDeletionModel::setClient(std::shared_ptr<ApiChannel> client, std::function<bool()> protectsPersonal)
{
    _client = std::move(client);
    _protectsPersonal = std::move(protectsPersonal);
    startQuietly(loading(), "account deletion information", lcUi());
}

void AccountDeletionModel::close()
{
    _open = false;
}

QString AccountDeletionModel::warning() const
{
    if (!_info)
        return {};
    const Json& count = models::field(*_info, "message_count");
    // A null count is shown as 0 rather than as an empty pair of brackets.
    return QStringLiteral(QV_AS_WRITTEN("Cette action supprimera votre compte et tous vos messages ("))
        + (count.is_null() ? QStringLiteral("0") : qvTextForm(count))
        + QStringLiteral(QV_AS_WRITTEN("), stories et publications."));
}

QStringList AccountDeletionModel::effects() const
{
    QStringList lines;
    if (_info) {
        const Json& effects = models::field(*_info, "data_effects");
        if (effects.is_array())
            for (const Json& effect : effects)
                lines << qvTextForm(effect);
    }
    return lines;
}

// Rebuilds the rows from `_info` and `_choices` at each read, so a new choice shows after
// `changed`. The option values are the exact strings that `accountOwnershipActions` understands:
// "delete", "retain" or, for candidate 42, "transfer:42". A change to one side must be made on the
// other.
QVariantList AccountDeletionModel::servers() const
{
    QVariantList rows;
    if (!_info)
        return rows;
    for (const Json& server : models::mapList(models::field(*_info, "owned_servers"))) {
        const qint64 id = serverIdOf(server);
        const bool official = isExactlyTrue(server, "is_official");
        QVariantList options;
        for (const Json& candidate : models::mapList(models::field(server, "transfer_candidates")))
            options << QVariantMap{{QStringLiteral("label"), QStringLiteral(QV_AS_WRITTEN("Transférer à "))
                                                                 + qvTextForm(models::field(candidate, "username"))},
                                   {QStringLiteral("value"), QStringLiteral("transfer:") + qvTextForm(models::field(candidate, "id"))}};
        // The same condition as in `accountOwnershipActions`, so this option is not offered where
        // it would be refused.
        if (isExactlyTrue(server, "can_delete") && !official)
            options << QVariantMap{{QStringLiteral("label"), QStringLiteral(QV_AS_WRITTEN("Supprimer ce serveur et son contenu"))},
                                   {QStringLiteral("value"), QStringLiteral("delete")}};
        if (isExactlyTrue(server, "can_retain_unavailable_owner"))
            options << QVariantMap{{QStringLiteral("label"), QStringLiteral(QV_AS_WRITTEN("Conserver le serveur officiel"))},
                                   {QStringLiteral("value"), QStringLiteral("retain")}};
        rows << QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("label"), QStringLiteral(QV_AS_WRITTEN("Serveur : ")) + serverName(server)},
            {QStringLiteral("explanation"), official ? QStringLiteral(QV_AS_WRITTEN("Le serveur officiel ne peut pas être supprimé ici."))
                                                     : QStringLiteral(QV_AS_WRITTEN("Choix obligatoire : transfert ou suppression."))},
            {QStringLiteral("options"), options},
            {QStringLiteral("choice"), _choices.value(id)}};
    }
    return rows;
}

QVariantList AccountDeletionModel::methods() const
{
    QVariantList rows;
    if (!_info)
        return rows;
    // Every method other than "password" gets the e-mail label, but its value is passed on
    // unchanged.
    for (const QString& method : textEntries(models::field(*_info, "verification_methods")))
        rows << QVariantMap{{QStringLiteral("label"), method == u"password" ? QStringLiteral(QV_AS_WRITTEN("Mot de passe"))
                                                                             : QStringLiteral(QV_AS_WRITTEN("Code par e-mail"))},
                            {QStringLiteral("value"), method}};
    return rows;
}

// Changing the method drops both secrets, so one typed for the previous method does not linger.
// Choosing the current method again clears them too.
void AccountDeletionModel::setMethod(const QString& method)
{
    if (method.isEmpty() || _busy)
        return;
    _method = method;
    _password.clear();
    _code.clear();
    emit changed();
}

QString AccountDeletionModel::emailLine() const
{
    const Json hint = _info ? models::field(*_info, "email_hint") : Json();
    return QStringLiteral(QV_AS_WRITTEN("Le code sera envoyé à "))
        + (hint.is_string() ? qv::toQString(hint) : QStringLiteral(QV_AS_WRITTEN("votre adresse e-mail"))) + QStringLiteral(".");
}

void AccountDeletionModel::setPassword(const QString& text)
{
    // Equal text is ignored, so a two-way binding writing the value back does not set off another
    // `changed`.
    if (text == _password || _busy)
        return;
    _password = text;
    emit changed();
}

void AccountDeletionModel::setCode(const QString& text)
{
    // The input holds at most 32 characters; blanks around a pasted code are removed before the check.
    if (text == _code || _busy)
        return;
    _code = text;
    emit changed();
}

void AccountDeletionModel::setConfirmation(const QString& text)
{
    if (text == _confirmation || _busy)
        return;
    _confirmation = text;
    emit changed();
}

void AccountDeletionModel::chooseServer(qint64 serverId, const QString& value)
{
    if (_busy)
        return;
    // Stored as given; whether the server allows it is decided when the deletion is prepared.
    _choices[serverId] = value;
    emit changed();
}

// Rethrows to sort the failure by type: an API exception shows its own message, anything else the
// general sentence. The caller emits `changed`.
void AccountDeletionModel::failWith(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        _error = error.message();
    } catch (...) {
        _error = failureMessage;
    }
}

QCoro::Task<void> AccountDeletionModel::loading()
{
    const QPointer<AccountDeletionModel> self(this);
    // This copy keeps the channel alive during the wait, even if the model is destroyed or given
    // another client.
    const std::shared_ptr<ApiChannel> client = _client;
    std::exception_ptr failure;
    Json info;
    try {
        // Thrown inside the try so that a missing client takes the same path as a failed request.
        if (!client)
            throw std::runtime_error("no server");
        QCoro::Task<Json> asking = client->action(QStringLiteral("account_deletion_info"));
        info = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer is tested first, since `_open` belongs to a model that may be gone.
    if (!self || !_open)
        co_return;
    if (failure) {
        failWith(failure);
    } else {
        // The password is preferred whenever it is offered; ["email"] or an empty list selects
        // "email".
        _method = textEntries(models::field(info, "verification_methods")).contains(QStringLiteral("password"))
            ? QStringLiteral("password")
            : QStringLiteral("email");
        // Set only on success, and this is what makes `loaded` true; after a failure the earlier
        // information, if any, stays.
        _info = std::move(info);
    }
    emit changed();
}

void AccountDeletionModel::requestCode()
{
    startQuietly(requestingCode(), "account deletion code", lcUi());
}

QCoro::Task<void> AccountDeletionModel::requestingCode()
{
    if (protects() || _busy)
        co_return;
    const QPointer<AccountDeletionModel> self(this);
    const std::shared_ptr<ApiChannel> client = _client;
    // Set before the first wait, so a second request made meanwhile returns at the test above.
    _busy = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    Json reply;
    try {
        if (!client)
            throw std::runtime_error("no server");
        QCoro::Task<Json> sending = client->action(QStringLiteral("request_account_deletion"));
        reply = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_open)
        co_return;
    if (failure) {
        failWith(failure);
    } else {
        const Json& message = models::field(reply, "message");
        // The server's own wording wins; the fixed sentence serves only when the reply holds no
        // text message.
        _message = message.is_string() ? qv::toQString(message)
                                       : QStringLiteral(QV_AS_WRITTEN("Code envoyé. Il est valable 15 minutes."));
    }
    _busy = false;
    emit changed();
}

// Checks the confirmation word, then the identity, then the server choices, and reports only the
// first that fails. A failure leaves the model not busy, so the member can correct the form and
// try again.
bool AccountDeletionModel::prepareDeletion()
{
    if (protects() || _busy || !_info)
        return false;
    // Exactly 32 lowercase hexadecimal characters; uppercase letters or a shorter code are
    // refused.
    static const QRegularExpression codePattern = qv::wholeRegex(QStringLiteral("[a-f0-9]{32}"));
    try {
        // Blanks around the word are forgiven, but its case is not: "supprimer" fails.
        if (_confirmation.trimmed() != kConfirmWord)
            throw QvApiException(confirmationMessage);
        const QString code = _code.trimmed();
        // The password is only tested for being non-empty and is sent untrimmed, as spaces may
        // belong to it; the code is matched and sent without its outer blanks.
        const bool identified = _method == u"password" ? !_password.isEmpty() : qv::wholeMatch(codePattern, code);
        if (!identified)
            throw QvApiException(identityMessage);
        Json actions = accountOwnershipActions(models::mapList(models::field(*_info, "owned_servers")), _choices);
        Json request = {{"confirmation", toStd(kConfirmWord)}};
        // Only the proof for the selected method goes into the request, under its own key.
        if (_method == u"password")
            request["password"] = toStd(_password);
        else
            request["challenge_token"] = toStd(code);
        request["ownership_actions"] = std::move(actions);
        _pendingRequest = std::move(request);
    } catch (...) {
        failWith(std::current_exception());
        emit changed();
        return false;
    }
    // Stays set until `deleting` runs, which blocks the form's setters so that the fields cannot
    // drift from the stored request while the last confirmation is asked.
    _busy = true;
    _error.clear();
    emit changed();
    return true;
}

void AccountDeletionModel::confirmDeletion(bool yes)
{
    startQuietly(deleting(yes), "account deletion", lcUi());
}

QCoro::Task<void> AccountDeletionModel::deleting(bool yes)
{
    // Both are needed: a code request also sets `_busy`, but it leaves no stored request to send.
    if (!_busy || !_pendingRequest)
        co_return;
    // Taking the request out empties the member, so a second confirmation finds nothing and the
    // deletion is sent at most once.
    const Json request = std::exchange(_pendingRequest, std::nullopt).value();
    const QPointer<AccountDeletionModel> self(this);
    const std::shared_ptr<ApiChannel> client = _client;
    std::exception_ptr failure;
    std::optional<Json> reply;
    // On a no, a closed dialog or active protection nothing is sent; both results stay empty, and
    // an open form is simply released below.
    if (yes && _open && !protects()) {
        try {
            if (!client)
                throw std::runtime_error("no server");
            QCoro::Task<Json> sending = client->action(QStringLiteral("delete_account"), request);
            reply = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self || !_open)
        co_return;
    _busy = false;
    if (failure) {
        failWith(failure);
    } else if (reply) {
        // The secrets are dropped as soon as the server has accepted, before any listener is told.
        _password.clear();
        _code.clear();
        emit changed();
        // Emitted last, with nothing of the model used afterwards, because a listener may close
        // the dialog and destroy the model.
        emit completed(jsonToVariant(*reply).toMap());
        co_return;
    }
    emit changed();
}

} // namespace qv::account
