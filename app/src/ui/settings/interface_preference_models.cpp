/*
 * Joins fixed tables of choices with the live value of a device preference service, and passes the
 * user's choices the other way. A choice is checked, then started as a task on the service; the
 * model does not update its own display at that point. The display moves when the service signals
 * a change: the motion model computes its answers on demand, while the scale and streamer models
 * rebuild their rows in _refresh and leave the comparison to the keyed list. With no service, or
 * once it is destroyed, reads fall back to default values and choices are dropped.
 */
#include "ui/settings/interface_preference_models.h"

#include "l10n/translation_key.h"
#include "ui/settings/settings_panel_task.h"

#include <QVariantMap>

#include <array>
#include <cmath>
#include <stdexcept>

namespace qv::settings {
namespace {

// Pairs a service value with its French key. The literals hold accents and a curly apostrophe, so
// they are decoded with fromUtf8; Latin-1 decoding would garble them.
struct MotionOption
{
    AppMotionPreference preference;
    const char* text;
};

// The order here is the order on screen, and a position here is the drop-down's index: options()
// and currentIndex() both walk this table, so reduced is entry 2 in either.
const std::array<MotionOption, 4> motionOptions{{
    {AppMotionPreference::system, QV_TR_KEY("Suivre l’appareil")},
    {AppMotionPreference::normal, QV_TR_KEY("Animations fluides")},
    {AppMotionPreference::reduced, QV_TR_KEY("Animations réduites")},
    {AppMotionPreference::off, QV_TR_KEY("Sans animations")},
}};

// Each size must also pass isAllowedInterfaceScale, or its chip would show and do nothing when
// tapped. Two sizes must not round to the same percentage, because the label is the row key.
const std::array<double, 4> interfaceScales{0.9, 1.0, 1.1, 1.25};

// Describes a switch as data, so that one loop can read any flag and another can write it. The two
// member pointers must name the same setting: the compiler accepts a mismatched pair, and the
// switch would then show one flag and change another.
struct StreamerRow
{
    const char* key;
    const char* title;
    const char* line;
    bool StreamerModeConfig::*flag;
    std::optional<bool> StreamerModeConfig::Changes::*change;
};

// Keep the array's count equal to the rows written. A larger count compiles and adds an entry full
// of null pointers, which _refresh would then dereference.
const std::array<StreamerRow, 5> streamerRows{{
    {"streamer-enabled", QV_TR_KEY("Activer le mode streamer"),
     QV_TR_KEY("Ce réglage est mémorisé uniquement sur cet appareil."), &StreamerModeConfig::enabled,
     &StreamerModeConfig::Changes::enabled},
    {"streamer-personal", QV_TR_KEY("Masquer les données personnelles"),
     QV_TR_KEY("E-mail, connexions, liens de profil, QR personnel et appareils."), &StreamerModeConfig::hidePersonal,
     &StreamerModeConfig::Changes::hidePersonal},
    {"streamer-invites", QV_TR_KEY("Masquer les invitations"), QV_TR_KEY("Liens de serveur et codes d’inscription."),
     &StreamerModeConfig::hideInvites, &StreamerModeConfig::Changes::hideInvites},
    {"streamer-private", QV_TR_KEY("Masquer les conversations privées"),
     QV_TR_KEY("Liste des discussions, demandes d’amis et contenu des messages privés."),
     &StreamerModeConfig::hidePrivate, &StreamerModeConfig::Changes::hidePrivate},
    {"streamer-notifications", QV_TR_KEY("Suspendre les notifications locales"),
     QV_TR_KEY("Alertes et sons de messages émis par l’application ouverte. Le son des appels reste actif."),
     &StreamerModeConfig::muteNotifications, &StreamerModeConfig::Changes::muteNotifications},
}};

} // namespace

// --- Motion ---------------------------------------------------------------------------------------------

MotionSettingsModel::MotionSettingsModel(AppMotionService* service, QObject* parent)
    : QObject(parent), _service(service)
{
    // Forwarding the signal is enough here: preference and currentIndex both notify through it,
    // and their getters read the service afresh.
    if (_service)
        connect(_service, &AppMotionService::changed, this, &MotionSettingsModel::changed);
}

QString MotionSettingsModel::preference() const
{
    return appMotionPreferenceName(_service ? _service->preference() : AppMotionPreference::system);
}

QVariantList MotionSettingsModel::options() const
{
    QVariantList list;
    for (const MotionOption& option : motionOptions) {
        // The value is the name that choose() later turns back into a preference, so it stays
        // untranslated.
        list.push_back(QVariantMap{{QStringLiteral("value"), appMotionPreferenceName(option.preference)},
                                   {QStringLiteral("text"), QString::fromUtf8(option.text)}});
    }
    return list;
}

int MotionSettingsModel::currentIndex() const
{
    const AppMotionPreference current = _service ? _service->preference() : AppMotionPreference::system;
    for (size_t i = 0; i < motionOptions.size(); ++i) {
        if (motionOptions[i].preference == current)
            return int(i);
    }
    // Reached when the service holds a preference that the table lacks; no entry is then current.
    return -1;
}

void MotionSettingsModel::choose(const QString& value)
{
    const std::optional<AppMotionPreference> preference = appMotionPreferenceFromName(value);
    if (!preference || !_service)
        return;
    // The service applies and stores the value and swallows storage failures.
    launchPanelTask(this, _service->setPreference(*preference));
}

// --- Interface scale ------------------------------------------------------------------------------------

const QString InterfaceScaleSettingsModel::storeFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’enregistrer la taille sur cet appareil."));

// The roles pair by position with the values of each row built in
// InterfaceScaleSettingsModel::_refresh, so a reordering must be made in both places.
InterfaceScaleChipsModel::InterfaceScaleChipsModel(QObject* parent)
    : KeyedListModel({"chipScale", "chipLabel", "selected"}, parent)
{
}

InterfaceScaleSettingsModel::InterfaceScaleSettingsModel(InterfaceScaleService* service, QObject* parent)
    : QObject(parent), _service(service)
{
    if (_service) {
        // Connected before the forwarded signal, because Qt runs direct connections in the order
        // they were made: whoever listens to this model's changed finds the chips already up to
        // date.
        connect(_service, &InterfaceScaleService::changed, this, &InterfaceScaleSettingsModel::_refresh);
        connect(_service, &InterfaceScaleService::changed, this, &InterfaceScaleSettingsModel::changed);
    }
    // Fills the list once by hand, as no change has been signalled yet. Without a service this
    // still gives the four chips, with 100 % selected.
    _refresh();
}

QString InterfaceScaleSettingsModel::chipLabel(double scale)
{
    // Rounding matters because the product is a binary fraction: 1.15 times 100 falls just under
    // 115, and truncation would give 114. The second percent sign has no digit after it, so arg
    // leaves it alone.
    return QStringLiteral("%1 %").arg(std::lround(scale * 100));
}

void InterfaceScaleSettingsModel::_refresh()
{
    const double current = _service ? _service->scale() : 1.0;
    std::vector<qv::KeyedListModel::Row> chips;
    chips.reserve(interfaceScales.size());
    for (const double scale : interfaceScales) {
        const QString label = chipLabel(scale);
        // The label is a stable key. Going from 1.0 to 1.1 keeps the four rows and alters only the
        // selected role of "100 %" and "110 %". The comparison allows for rounding noise; a scale
        // that matches no entry leaves no chip selected.
        chips.push_back({label, {scale, label, qFuzzyCompare(scale, current)}});
    }
    _chips.applyRows(std::move(chips));
}

void InterfaceScaleSettingsModel::choose(double scale)
{
    if (!_service || !isAllowedInterfaceScale(scale))
        return;
    QPointer<InterfaceScaleSettingsModel> self(this);
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // its parameters in its own frame. Captures would live in the lambda object, which is gone
    // once choose() returns while the store may still be waiting.
    auto store = [](QPointer<InterfaceScaleSettingsModel> panel, QPointer<InterfaceScaleService> service,
                    double value) -> QCoro::Task<void> {
        bool failed = false;
        try {
            co_await service->setScale(value);
        } catch (...) {
            failed = true;
        }
        // The scale stays applied; only storing it failed.
        if (failed && panel)
            emit panel->notice(storeFailedMessage);
    };
    launchPanelTask(this, store(self, _service, scale));
}

// --- Streamer mode --------------------------------------------------------------------------------------

StreamerRowsModel::StreamerRowsModel(QObject* parent)
    : KeyedListModel({"flag", "flagTitle", "flagLine", "flagOn"}, parent)
{
}

StreamerSettingsModel::StreamerSettingsModel(StreamerModeService* service, QObject* parent)
    : QObject(parent), _service(service)
{
    if (_service) {
        // The rows are refreshed before changed is forwarded, as with the chips.
        connect(_service, &StreamerModeService::changed, this, &StreamerSettingsModel::_refresh);
        connect(_service, &StreamerModeService::changed, this, &StreamerSettingsModel::changed);
    }
    _refresh();
}

void StreamerSettingsModel::_refresh()
{
    const StreamerModeConfig config = _service ? _service->config() : StreamerModeConfig{};
    std::vector<qv::KeyedListModel::Row> rows;
    rows.reserve(streamerRows.size());
    for (const StreamerRow& row : streamerRows) {
        const QString key = QString::fromLatin1(row.key);
        // The key is given twice: once as the row's identity for the diff and once as the flag
        // role, the name that setFlag() expects back.
        rows.push_back({key, {key, QString::fromUtf8(row.title), QString::fromUtf8(row.line), config.*row.flag}});
    }
    _rows.applyRows(std::move(rows));
}

void StreamerSettingsModel::setFlag(const QString& key, bool value)
{
    if (!_service)
        return;
    for (const StreamerRow& row : streamerRows) {
        // A key that matches no row falls out of the loop, and nothing is sent.
        if (key == QLatin1String(row.key)) {
            StreamerModeConfig::Changes changes;
            // Only this optional is filled. For "streamer-invites" and true, hideInvites becomes
            // true and the other members keep their initial state, so a switch does not write back
            // values read earlier.
            changes.*row.change = value;
            launchPanelTask(this, _service->update(changes));
            return;
        }
    }
}

} // namespace qv::settings
