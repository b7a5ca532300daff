/*
 * Presents the controller's state to the dialog and forwards the dialog's actions to it. The
 * getters compute their answer on each read, and the controller's `changed` is passed on as this
 * model's own. The only state kept here is the unread filter, the running opening and its last
 * error. An opening goes from open() to openEntry(), which awaits the callback given at
 * construction.
 */
#include "ui/notifications/notification_center_panel_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include <QLocale>
#include <QVariantMap>

const QString NotificationCenterPanelModel::openFailedText =
    QStringLiteral(QV_TR_KEY("Ce contenu n’est plus accessible. Actualisez les notifications."));
const QString NotificationCenterPanelModel::unavailableText =
    QStringLiteral(QV_TR_KEY("Le centre de notifications nécessite la mise à jour du serveur (migration 074)."));

NotificationCenterPanelModel::NotificationCenterPanelModel(NotificationCenterController* centre, OpenAction open,
                                                           QObject* parent)
    : QObject(parent), _centre(centre), _open(std::move(open))
{
    if (centre)
        connect(centre, &NotificationCenterController::changed, this, &NotificationCenterPanelModel::changed);
}

bool NotificationCenterPanelModel::shown() const
{
    // `_centre` is a QPointer, so a controller destroyed before this model reads as null and the
    // panel simply stops being shown.
    return _centre && !_centre->disposed() && _centre->current();
}

void NotificationCenterPanelModel::setUnreadOnly(bool on)
{
    if (_unreadOnly == on)
        return;
    _unreadOnly = on;
    emit changed();
}

bool NotificationCenterPanelModel::loading() const
{
    return _centre && _centre->loading();
}

bool NotificationCenterPanelModel::marking() const
{
    return _centre && _centre->marking();
}

bool NotificationCenterPanelModel::markAllEnabled() const
{
    return shown() && _centre->unread() >= 1 && !_centre->marking();
}

QString NotificationCenterPanelModel::centreError() const
{
    return _centre ? _centre->errorText() : QString();
}

// Both entries() and body() go through this filter, so the rows and the choice between "list" and
// "empty" agree: with the filter on and each entry read, the result is empty.
std::vector<QvNotificationEntry> NotificationCenterPanelModel::listed() const
{
    std::vector<QvNotificationEntry> result;
    if (!shown())
        return result;
    for (const QvNotificationEntry& entry : _centre->entries()) {
        if (!_unreadOnly || !entry.read())
            result.push_back(entry);
    }
    return result;
}

QString NotificationCenterPanelModel::timeLabel(const QDateTime& utc)
{
    // The short date of the interface language the member chose, not of the system's locale.
    const QDateTime local = utc.toLocalTime();
    // Only the date follows the language; the time keeps the fixed 24-hour pattern, so 18:42 UTC
    // reads 19:42 on a machine one hour ahead.
    return AppLanguage::current().locale().toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" · ") +
           local.toString(QStringLiteral("HH:mm"));
}

QVariantList NotificationCenterPanelModel::entries() const
{
    QVariantList rows;
    for (const QvNotificationEntry& entry : listed()) {
        rows.append(QVariantMap{{QStringLiteral("id"), entry.id()},
                                {QStringLiteral("kind"), entry.kind()},
                                {QStringLiteral("title"), entry.title()},
                                {QStringLiteral("body"), entry.body()},
                                {QStringLiteral("time"), timeLabel(entry.createdAt())},
                                {QStringLiteral("read"), entry.read()}});
    }
    return rows;
}

QString NotificationCenterPanelModel::body() const
{
    if (!shown())
        return {};
    // "unavailable" needs a centre that is neither loading nor in error. A load still running or
    // one that failed falls through to the list test, and the error text reaches the dialog
    // through centreError().
    if (!_centre->available() && _centre->errorText().isEmpty() && !_centre->loading())
        return QStringLiteral("unavailable");
    return listed().empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString NotificationCenterPanelModel::emptyText() const
{
    return _unreadOnly ? QStringLiteral(QV_TR_KEY("Aucune notification non lue dans les éléments récents."))
                       : QStringLiteral(QV_TR_KEY("Aucune notification récente."));
}

QString NotificationCenterPanelModel::footerText() const
{
    return _centre && _centre->hasMore()
               ? QStringLiteral(QV_TR_KEY("Les 100 notifications les plus récentes sont affichées."))
               : QStringLiteral(QV_TR_KEY("Mentions, réponses, demandes d’amis et rappels récents."));
}

void NotificationCenterPanelModel::refresh()
{
    if (refreshEnabled())
        _centre->requestRefresh();
}

void NotificationCenterPanelModel::markAll()
{
    if (markAllEnabled())
        _centre->requestMarkDisplayedRead();
}

void NotificationCenterPanelModel::markRead(const QString& id)
{
    if (shown() && !_centre->marking())
        _centre->requestMarkRead(id);
}

void NotificationCenterPanelModel::open(const QString& id)
{
    // openEntry() takes the id by value, so the coroutine owns its copy even after the caller's
    // string is gone.
    qv::startQuietly(openEntry(id), "notification opening", lcUi());
}

QCoro::Task<void> NotificationCenterPanelModel::openEntry(QString id)
{
    // `_opening` is set below before the first suspension, so a second call made during an opening
    // ends here.
    if (_opening || !shown() || !_open)
        co_return;
    const auto& all = _centre->entries();
    const auto it = std::find_if(all.begin(), all.end(), [&](const QvNotificationEntry& e) { return e.id() == id; });
    if (it == all.end())
        co_return;
    // Copied because the controller may replace its entries while the opening is awaited, which
    // would leave `it` dangling.
    const QvNotificationEntry entry = *it;
    // Lives in the coroutine's frame, not in the model, so it can still be asked after the model
    // is deleted during the wait.
    const QPointer<NotificationCenterPanelModel> self(this);
    _opening = true;
    _error.clear();
    emit changed();
    bool failed = false;
    try {
        co_await _open(entry);
    } catch (...) {
        // Only a local is written here: the model may already be gone, and its members wait for
        // the check of `self`.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        _error = openFailedText;
    _opening = false;
    emit changed();
}
