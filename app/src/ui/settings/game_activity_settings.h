#pragma once
// The game activity panel of the settings: a view over the game-activity service. It reads every list, flag
// and message from the service at each change, merges the associated, hidden and running applications into
// one list, and runs the member's changes one at a time.
#include "state/list_models/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>

class GameActivityService;

namespace qv::settings {

// One row per application, keyed by its executable (in lower case). Roles: executable, title, subtitle, allowed,
// editText (a French key).
class GameActivityRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit GameActivityRowsModel(QObject* parent = nullptr);
};

class GameActivitySettingsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool invisible READ invisible NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    // {icon, text} of the status notice when no card shows; empty when the card shows.
    Q_PROPERTY(QVariantMap notice READ notice NOTIFY changed)
    // {key, name, executable, artwork} of the shared application's card; empty when none shows.
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    // Reads the shared application's icon for the card: a new loader per selected process, none without one.
    Q_PROPERTY(QObject* iconLoader READ iconLoader NOTIFY changed)
    // The list, updated by diff: a switch moved changes that row's roles (and its place), and the view keeps its
    // rows.
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    // Nothing associated, hidden or detected: the hint replaces the filter and the list.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
public:
    static const QString saveFailed;

    // `invisible` answers whether the signed-in member shows as invisible.
    GameActivitySettingsModel(GameActivityService* service, std::function<bool()> invisible, QObject* parent = nullptr);

    bool enabled() const;
    bool busy() const { return _busy; }
    bool invisible() const;
    bool scanning() const;
    QVariantMap notice() const;
    QVariantMap card() const;
    GameActivityRowsModel* rows() { return &_rows; }
    bool empty() const;
    QString errorLine() const;

    Q_INVOKABLE void setEnabled(bool enabled);
    Q_INVOKABLE void setAllowed(const QString& executable, bool allowed);
    Q_INVOKABLE void discover();
    Q_INVOKABLE void setFilter(const QString& text);
    QObject* iconLoader() const { return _iconLoader; }
    // The artwork dialog's model for one row of the list (owned by the caller; QML takes it); null when
    // the executable is no longer listed.
    Q_INVOKABLE QObject* artworkDialog(const QString& executable);

signals:
    void changed();

private:
    void perform(std::function<QCoro::Task<void>()> change);
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> change);

    QPointer<GameActivityService> _service;
    std::function<bool()> _invisible;
    QString _filter;
    bool _busy = false;
    QString _error;
    // Made again only when the selected process changes, so that the card reads the icon once per process.
    void updateIconLoader();
    QString _iconKey;
    QPointer<QObject> _iconLoader;
    // Applies the applications as they are now (and the filter) to the rows.
    void _refreshRows();
    GameActivityRowsModel _rows;
};

} // namespace qv::settings
