/*
 * Runs the two requests of the GIF dialog, a search and a send, as coroutines wrapped in
 * runBusyStep. Each one gives that helper a busy setter, an error setter and the work itself, and
 * touches the model after a wait only if its StaleGuard is still current. Search replies become
 * display maps, whose preview addresses pass through previewAllowed() first. A GIF that went out
 * ends in sent(), any other outcome leaves the dialog open.
 */
#include "ui/conversations/pickers/gif_search_model.h"

#include "core/stale_guard.h"
#include "core/strict_url.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"
#include "ui/foundation/busy_step.h"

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
    // Tested before the https rule, so a server reached over plain http can still show previews
    // from its own origin.
    if (sameOrigin(*url, serverBase))
        return true;
    if (!isHttpsUrl(*url))
        return false;
    const QString host = url->host();
    // The dot in the suffix matters: "media.giphy.com" passes, "notgiphy.com" does not.
    return host == u"giphy.com" || host.endsWith(u".giphy.com");
}

QVariantList GifSearchModel::resultsOf(const std::vector<qv::Json>& gifs) const
{
    QVariantList results;
    const QUrl base = _controller ? _controller->server().transport().baseUri() : QUrl();
    for (const qv::Json& gif : gifs) {
        const QString preview = models::textOf(gif, "preview_url");
        const QString title = models::textOf(gif, "title");
        // A GIF whose preview is refused keeps its entry, with an empty source, and can still be
        // sent by its id.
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
    // Counted after trimming, so " a " is one unit and is refused. The results of an earlier
    // search stay in place.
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
    const QPointer<AppController> controller = _controller;
    const StaleGuard guard(this);
    _error.clear();
    // The error setter only stores its text; it is the busy setter that emits changed() for both.
    QCoro::Task<void> searching = runBusyStep(
        guard, [this](bool busy) { _loading = busy; emit changed(); }, [this](QString text) { _error = text; },
        [this, guard, controller, query]() -> QCoro::Task<void> {
            const std::vector<qv::Json> gifs = co_await controller->searchGifs(query);
            // Reached only when the request did not throw, so a failed search keeps the previous
            // results.
            if (guard.stillCurrent())
                _results = resultsOf(gifs);
        });
    co_await searching;
}

void GifSearchModel::send(const QString& gifId)
{
    // One send at a time: a second tap during a send is dropped without a message.
    if (_sending || !_controller)
        return;
    startPickerWork(runSend(gifId), "GIF send");
}

QCoro::Task<void> GifSearchModel::runSend(QString gifId)
{
    const QPointer<AppController> controller = _controller;
    const StaleGuard guard(this);
    // Written by reference from the inner step. The reference holds because this coroutine waits
    // for that step before it ends, which keeps the variable alive.
    bool went = false;
    QCoro::Task<void> sending = runBusyStep(
        guard, [this](bool busy) { _sending = busy; emit changed(); }, [this](QString text) { _error = text; },
        [this, guard, controller, gifId, &went]() -> QCoro::Task<void> {
            // A false reply is not an exception, so the error setter is not called for it and the
            // text has to be chosen below.
            went = co_await controller->sendGiphyGif(gifId);
            // Not sent: no room open, or another send of the room still running. The dialog stays open.
            if (guard.stillCurrent() && !went)
                _error = controller && !controller->currentRoom()
                             ? QStringLiteral(QV_TR_KEY("Aucune discussion ouverte : rien n’a été envoyé."))
                             : QStringLiteral(QV_TR_KEY("Un envoi est déjà en cours : réessayez dans un instant."));
        });
    co_await sending;
    // An exception leaves `went` false as well, so the dialog is told to close only after a
    // confirmed send.
    if (guard.stillCurrent() && went)
        emit sent();
}

} // namespace qv::pickers
