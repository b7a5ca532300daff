/*
 * Translates one message in two requests with the member's consent between them.
 * translateOrToggle() starts askService(), which checks that the service is available and emits
 * consentRequested(); answerConsent() then starts translate(), which stores the text. Both
 * requests carry a Request, a copy of the inputs at the tap, and compare it with the present state
 * after their wait, so a late reply changes nothing. inputsChanged() is the single reset that
 * makes older requests stale. `_loading` stays true across the whole exchange, the open consent
 * dialog included.
 */
#include "ui/conversations/pickers/message_translation_model.h"

#include "core/json.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/messages/messages_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"

#include <QVariantMap>

#include <memory>
#include <stdexcept>

namespace qv::pickers {

namespace {
// One language on offer: `code` is what the request sends, `label` what the member reads. A code
// outside this table has an empty label, which answerConsent() takes as a cancelled dialog.
struct QvTranslationLanguage
{
    const char* code;
    const char16_t* label;
};
// Each language is named in its own words, in every interface language.
constexpr QvTranslationLanguage qvTranslationLanguages[] = {
    {"fr", QV_AS_WRITTEN(u"Français")},  {"en", QV_AS_WRITTEN(u"English")},
    {"de", QV_AS_WRITTEN(u"Deutsch")},   {"it", QV_AS_WRITTEN(u"Italiano")},
    {"es", QV_AS_WRITTEN(u"Español")},   {"pt", QV_AS_WRITTEN(u"Português")},
    {"nl", QV_AS_WRITTEN(u"Nederlands")}, {"pl", QV_AS_WRITTEN(u"Polski")},
};

// The account-bound client of one request: the member's binding and the message actions over it.
struct QvTranslationClient
{
    QvTranslationClient(ApiTransport& root, qint64 memberId, std::function<bool()> current)
        : binding(root, memberId, std::move(current)), messages(binding)
    {
    }
    // Declared before `messages`, which is built on it: members are constructed in this order and
    // destroyed in the reverse one.
    AccountBinding binding;
    MessagesApi messages;
};
} // namespace

MessageTranslationModel::MessageTranslationModel(QObject* parent) : QObject(parent)
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &MessageTranslationModel::changed);
}

QObject* MessageTranslationModel::controllerObject() const
{
    return _controller.data();
}

void MessageTranslationModel::setControllerObject(QObject* controller)
{
    AppController* next = pickerControllerOf(controller);
    // Setting the same controller again must not reach inputsChanged(), which would discard a held
    // translation.
    if (next == _controller)
        return;
    // Without this, changes of the former controller would go on reaching this model.
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    _controller = next;
    if (next)
        connect(next, &AppController::changed, this, [this] {
            // The controller's signal is not limited to account changes, so the member and session
            // are compared with those seen at the last reset. Otherwise an unrelated change would
            // drop the translation.
            if (memberId() != _seenMember || sessionGeneration() != _accountRevision)
                inputsChanged();
        });
    inputsChanged();
}

void MessageTranslationModel::setMessageId(qint64 messageId)
{
    if (_messageId == messageId)
        return;
    _messageId = messageId;
    inputsChanged();
}

void MessageTranslationModel::setBody(const QString& body)
{
    if (_body == body)
        return;
    _body = body;
    inputsChanged();
}

qint64 MessageTranslationModel::memberId() const
{
    // 0 stands for nobody signed in, and actionEnabled() relies on it.
    return _controller && _controller->user() ? _controller->user()->id() : 0;
}

qint64 MessageTranslationModel::sessionGeneration() const
{
    return _controller ? _controller->server().transport().sessionGeneration() : 0;
}

// Forgets the translation, any request on its way and any pending consent. The counter catches
// what comparing values cannot: if the body goes from A to B and back to A, it matches the old
// request again, but the generation has moved from 1 to 3.
void MessageTranslationModel::inputsChanged()
{
    ++_generation;
    _translation.reset();
    _shown = false;
    _loading = false;
    _consentFor.reset();
    // Recorded for the comparison made at the controller's next change.
    _accountRevision = sessionGeneration();
    _seenMember = memberId();
    emit changed();
}

bool MessageTranslationModel::actionEnabled() const
{
    return !_loading && !_body.trimmed().isEmpty() && memberId() > 0;
}

QString MessageTranslationModel::label() const
{
    if (_loading)
        return QStringLiteral(QV_TR_KEY("Traduction…"));
    if (!_translation)
        return QStringLiteral(QV_TR_KEY("Traduire"));
    return _shown ? QStringLiteral(QV_TR_KEY("Masquer la traduction"))
                  : QStringLiteral(QV_TR_KEY("Afficher la traduction"));
}

QString MessageTranslationModel::heading() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Traduction automatique · {language}")),
                                       {{QStringLiteral("language"), languageLabel(_language)}});
}

QVariantList MessageTranslationModel::languages()
{
    QVariantList list;
    for (const auto& language : qvTranslationLanguages)
        list.push_back(QVariantMap{{QStringLiteral("code"), QString::fromLatin1(language.code)},
                                   {QStringLiteral("label"), QString::fromUtf16(language.label)}});
    return list;
}

QString MessageTranslationModel::languageLabel(const QString& code)
{
    for (const auto& language : qvTranslationLanguages)
        if (code == QLatin1String(language.code))
            return QString::fromUtf16(language.label);
    return {};
}

MessageTranslationModel::Request MessageTranslationModel::capture() const
{
    return Request{memberId(), _body, _messageId, sessionGeneration(), _generation};
}

// Any difference in member, text, message, session or generation makes the request stale, as does
// a lost controller.
bool MessageTranslationModel::stillCurrent(const Request& request) const
{
    return _controller && memberId() == request.memberId && _body == request.body
        && _messageId == request.messageId && sessionGeneration() == request.sessionGeneration
        && _generation == request.generation;
}

void MessageTranslationModel::translateOrToggle()
{
    if (!actionEnabled())
        return;
    // A held translation is only shown or hidden. It counts as held even when its text is empty.
    if (_translation) {
        _shown = !_shown;
        emit changed();
        return;
    }
    // Set before the work starts: it turns actionEnabled() off, so a second tap cannot start a
    // second request.
    _loading = true;
    emit changed();
    startPickerWork(askService(capture()), "translation");
}

// Ends a request that threw. A stale one is dropped without a notice, and `_loading` is left alone
// because it may by now belong to a newer request.
void MessageTranslationModel::failed(const Request& request, std::exception_ptr failure)
{
    if (!stillCurrent(request))
        return;
    try {
        // Rethrown to sort it by type: an API error shows its own message, anything else the
        // general text.
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        emit notice(error.message());
    } catch (...) {
        emit notice(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("La traduction est momentanément indisponible."))));
    }
    _loading = false;
    emit changed();
}

QCoro::Task<void> MessageTranslationModel::askService(Request request)
{
    // The model may be destroyed during the wait. After it, `self` is tested before any member is
    // used.
    const QPointer<MessageTranslationModel> self(this);
    std::exception_ptr failure;
    try {
        // The client gets the same staleness test as a callback, so it can be asked while the
        // request is under way.
        auto client = std::make_shared<QvTranslationClient>(
            _controller->server().transport(), request.memberId,
            [self, request] { return self && self->stillCurrent(request); });
        const qv::Json tools = co_await client->messages.messageTools();
        if (!self || !stillCurrent(request))
            co_return;
        const qv::Json* service = tools.is_object() && tools.contains("translation") ? &tools.at("translation") : nullptr;
        // Only the JSON value true counts as available; a missing field or the text "true" does
        // not. The exception is caught below and becomes a notice through failed().
        if (!service || !service->is_object() || !service->contains("available")
            || service->at("available") != qv::Json(true))
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY(
                                     "La traduction doit être configurée par l’administrateur (service et migration SQL 064)."))),
                                 503);
        const qv::Json provider = service->value("provider", qv::Json());
        _provider = provider.is_string() ? QString::fromStdString(provider.get<std::string>())
                                         : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("le service de traduction")));
        // Stored before the signal, because a directly connected slot may answer at once and
        // answerConsent() would then find no pending request.
        _consentFor = request;
        emit consentRequested(_provider, QStringLiteral("fr"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        failed(request, failure);
}

void MessageTranslationModel::answerConsent(const QString& language)
{
    if (!_consentFor)
        return;
    // Copied before the reset, which destroys the stored one. With the slot emptied first, a
    // second answer to the same dialog does nothing.
    const Request request = *_consentFor;
    _consentFor.reset();
    if (!stillCurrent(request))
        return;
    // Cancelling ends the exchange here: with `_loading` off and no translation held, the menu
    // offers "Traduire" again.
    if (languageLabel(language).isEmpty()) {
        _loading = false;
        emit changed();
        return;
    }
    // Sends the provider's name that the member was shown when consenting.
    startPickerWork(translate(request, _provider, language), "translation");
}

QCoro::Task<void> MessageTranslationModel::translate(Request request, QString provider, QString language)
{
    const QPointer<MessageTranslationModel> self(this);
    std::exception_ptr failure;
    try {
        auto client = std::make_shared<QvTranslationClient>(
            _controller->server().transport(), request.memberId,
            [self, request] { return self && self->stillCurrent(request); });
        const qv::Json reply = co_await client->messages.translateMessage(request.messageId, language, provider);
        if (!self || !stillCurrent(request))
            co_return;
        // A missing or null translation becomes an empty text and is kept, while a number, for
        // example, throws and ends in the general notice.
        const qv::Json text = reply.is_object() ? reply.value("translation", qv::Json()) : qv::Json();
        if (!text.is_null() && !text.is_string())
            throw std::runtime_error("translation is not a text");
        _translation = text.is_string() ? QString::fromStdString(text.get<std::string>()) : QString();
        _language = language;
        // Text, language and both flags change together before the one changed(), so the card does
        // not see a half-updated state.
        _shown = true;
        _loading = false;
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        failed(request, failure);
}

} // namespace qv::pickers
