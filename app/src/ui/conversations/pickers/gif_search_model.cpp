#include "ui/conversations/pickers/gif_search_model.h"

#include "core/strict_url.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"

#include <QVariantMap>

namespace qv::pickers {

GifSearchModel::GifSearchModel(QObject* parent) : QObject(parent) {}

QObject* GifSearchModel::controllerObject() const
{
    return _controller.data();
}

void GifSearchModel::setControllerObject(QObject* controller)
{
    _controller = pickerControllerOf(controller);
    emit changed();
}

bool GifSearchModel::previewAllowed(const QUrl& serverBase, const QString& address)
{
    const std::optional<QUrl> url = parseStrictUrl(address);
    if (!url || hasUserInfo(*url))
        return false;
    if (sameOrigin(*url, serverBase))
        return true;
    if (!isHttpsUrl(*url))
        return false;
    const QString host = url->host();
    return host == u"giphy.com" || host.endsWith(u".giphy.com");
}

QVariantList GifSearchModel::resultsOf(const std::vector<qv::Json>& gifs) const
{
    QVariantList results;
    const QUrl base = _controller ? _controller->server().transport().baseUri() : QUrl();
    for (const qv::Json& gif : gifs) {
        const QString preview = models::textOf(gif, "preview_url");
        const QString title = models::textOf(gif, "title");
        results.push_back(QVariantMap{
            {QStringLiteral("id"), models::textOf(gif, "id")},
            {QStringLiteral("title"), title.isEmpty() ? QStringLiteral("GIF") : title},
            {QStringLiteral("preview"),
             previewAllowed(base, preview) ? pickerMediaSource(_controller.data(), preview) : QUrl()},
        });
    }
    return results;
}

void GifSearchModel::search(const QString& text)
{
    const QString query = text.trimmed();
    if (query.size() < 2) {
        _error = QStringLiteral(QV_TR_KEY("Saisissez au moins deux caractères."));
        emit changed();
        return;
    }
    if (!_controller)
        return;
    startPickerWork(runSearch(query), "GIF search");
}

QCoro::Task<void> GifSearchModel::runSearch(QString query)
{
    const QPointer<GifSearchModel> self(this);
    const QPointer<AppController> controller = _controller;
    _loading = true;
    _error.clear();
    emit changed();
    try {
        const std::vector<qv::Json> gifs = co_await controller->searchGifs(query);
        if (self)
            _results = resultsOf(gifs);
    } catch (const QvApiException& error) {
        if (self)
            _error = error.message();
    } catch (...) {
        if (self) {
            _loading = false;
            emit changed();
        }
        throw;
    }
    if (self) {
        _loading = false;
        emit changed();
    }
}

void GifSearchModel::send(const QString& gifId)
{
    if (_sending || !_controller)
        return;
    startPickerWork(runSend(gifId), "GIF send");
}

QCoro::Task<void> GifSearchModel::runSend(QString gifId)
{
    const QPointer<GifSearchModel> self(this);
    const QPointer<AppController> controller = _controller;
    _sending = true;
    emit changed();
    bool went = false;
    try {
        went = co_await controller->sendGiphyGif(gifId);
        // Not sent: no room open, or another send of the room still running. The dialog stays open.
        if (self && !went)
            _error = controller && !controller->currentRoom()
                         ? QStringLiteral(QV_TR_KEY("Aucune discussion ouverte : rien n’a été envoyé."))
                         : QStringLiteral(QV_TR_KEY("Un envoi est déjà en cours : réessayez dans un instant."));
    } catch (const QvApiException& error) {
        if (self)
            _error = error.message();
    } catch (...) {
        if (self) {
            _sending = false;
            emit changed();
        }
        throw;
    }
    if (self) {
        _sending = false;
        emit changed();
        if (went)
            emit sent();
    }
}

} // namespace qv::pickers
