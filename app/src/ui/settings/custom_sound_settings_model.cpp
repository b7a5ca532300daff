#include "ui/settings/custom_sound_settings_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/sounds/sound_service.h"

#include <cmath>

namespace {

constexpr qint64 noticeMs = 4'000;

QString percent(double value)
{
    return QString::number(std::lround(value * 100)) + QStringLiteral(" %");
}

QString soundText(const char* key)
{
    return AppLanguage::current().text(QString::fromUtf8(key));
}

std::optional<QvSound> slotAt(int index)
{
    if (index < 0 || index >= int(qvSoundSlots.size()))
        return std::nullopt;
    return qvSoundSlots[size_t(index)];
}

} // namespace

SoundSlotRowsModel::SoundSlotRowsModel(QObject* parent)
    : KeyedListModel({"label", "soundOn", "detail", "hasCustom", "importLabel"}, parent)
{
}

CustomSoundSettingsModel::CustomSoundSettingsModel(SoundService* sounds, PickFile pickFile, qv::Clock& clock,
                                                   QObject* parent)
    : QObject(parent), _sounds(sounds ? sounds : &SoundService::instance()), _pickFile(std::move(pickFile)),
      _clock(clock)
{
    _toldVolume = _sounds->volume();
    connect(_sounds, &SoundService::changed, this, &CustomSoundSettingsModel::_refresh);
    // Without its service the panel has no slots left to show.
    connect(_sounds, &QObject::destroyed, this, &CustomSoundSettingsModel::_refresh);
    connect(&AppLanguage::current(), &AppLanguage::changed, this, [this] {
        _refresh();
        emit changed();
    });
    _refresh();
}

QString CustomSoundSettingsModel::title() const
{
    return soundText(QV_TR_KEY("Personnaliser les sons"));
}

QString CustomSoundSettingsModel::subtitle() const
{
    return soundText(QV_TR_KEY("10 secondes et 2 Mo maximum par son. Stockage local."));
}

CustomSoundSettingsModel::~CustomSoundSettingsModel() = default;

SoundService& CustomSoundSettingsModel::_service() const
{
    return *_sounds;
}

void CustomSoundSettingsModel::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    emit changed();
}

double CustomSoundSettingsModel::shownVolume() const
{
    return _dragged.value_or(_sounds ? _service().volume() : 0.0);
}

QString CustomSoundSettingsModel::volumeText() const
{
    return percent(_sounds ? _service().volume() : 0.0);
}

QString CustomSoundSettingsModel::sliderText() const
{
    return percent(shownVolume());
}

void CustomSoundSettingsModel::_refresh()
{
    std::vector<qv::KeyedListModel::Row> rows;
    if (_sounds) {
        rows.reserve(qvSoundSlots.size());
        for (QvSound slot : qvSoundSlots) {
            const std::optional<QString> custom = _service().customLabel(slot);
            const auto switching = _switching.find(slot);
            const bool soundOn =
                switching != _switching.end() ? switching->second.enabled : _service().isSoundEnabled(slot);
            rows.push_back({qvSoundName(slot),
                            {AppLanguage::current().text(SoundService::labelOf(slot)), soundOn,
                             custom.value_or(soundText(QV_TR_KEY("Son Quorvane par défaut"))), custom.has_value(),
                             _importing == slot ? soundText(QV_TR_KEY("Importation…"))
                                                : soundText(QV_TR_KEY("Importer"))}});
        }
    }
    _rows.applyRows(std::move(rows));
    const double saved = _sounds ? _service().volume() : 0.0;
    if (saved != _toldVolume) {
        _toldVolume = saved;
        emit volumeChanged();
    }
}

void CustomSoundSettingsModel::_show(const QString& text)
{
    if (_closed)
        return;
    _notice = text;
    _noticeTimer = _clock.createTimer();
    connect(_noticeTimer.get(), &qv::Timer::timeout, this, [this] {
        _notice.clear();
        emit changed();
    });
    _noticeTimer->start(noticeMs, true);
    emit changed();
}

QCoro::Task<void> CustomSoundSettingsModel::run(QCoro::Task<void> operation)
{
    QPointer<CustomSoundSettingsModel> self(this);
    bool failed = false;
    try {
        co_await std::move(operation);
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        _show(soundText(QV_TR_KEY("Impossible d’enregistrer les préférences sonores sur cet appareil.")));
}

void CustomSoundSettingsModel::dragVolume(double volume)
{
    if (_dragged == volume)
        return;
    _dragged = volume;
    emit volumeChanged();
}

void CustomSoundSettingsModel::endVolumeDrag(double volume)
{
    if (!_sounds)
        return;
    QPointer<CustomSoundSettingsModel> self(this);
    auto save = [](QPointer<CustomSoundSettingsModel> self, QCoro::Task<void> saving) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->run(std::move(saving));
        if (self) {
            self->_dragged.reset();
            emit self->volumeChanged();
        }
    };
    qv::startDetached(save(self, _service().setVolume(volume)));
}

void CustomSoundSettingsModel::setSlotEnabled(int index, bool enabled)
{
    const auto slot = slotAt(index);
    if (!slot || !_sounds)
        return;
    // The switch keeps the turned value while it is saved, and goes back to the saved one if saving fails.
    const quint64 turn = ++_turns;
    _switching[*slot] = {enabled, turn};
    _refresh();
    qv::startDetached(_saveSwitch(*slot, turn, _service().setSoundEnabled(*slot, enabled)));
}

QCoro::Task<void> CustomSoundSettingsModel::_saveSwitch(QvSound slot, quint64 turn, QCoro::Task<void> saving)
{
    qv::StaleGuard guard(this);
    co_await run(std::move(saving));
    if (!guard.stillCurrent())
        co_return;
    const auto switching = _switching.find(slot);
    if (switching == _switching.end() || switching->second.turn != turn)
        co_return;
    _switching.erase(switching);
    _refresh();
}

void CustomSoundSettingsModel::listen(int index)
{
    if (const auto slot = slotAt(index); slot && _sounds)
        qv::startDetached(_service().play(*slot, true));
}

void CustomSoundSettingsModel::resetSlot(int index)
{
    if (const auto slot = slotAt(index); slot && _sounds && !_importing)
        qv::startDetached(run(_service().resetSound(*slot)));
}

void CustomSoundSettingsModel::resetAll()
{
    if (_sounds && !_importing)
        qv::startDetached(run(_service().resetAll()));
}

void CustomSoundSettingsModel::importSlot(int index)
{
    if (const auto slot = slotAt(index))
        qv::startDetached(importSound(*slot));
}

QCoro::Task<void> CustomSoundSettingsModel::importSound(QvSound sound)
{
    if (_importing || !_pickFile || !_sounds)
        co_return;
    QPointer<CustomSoundSettingsModel> self(this);
    const QStringList extensions{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("m4a"),
                                 QStringLiteral("ogg"), QStringLiteral("aac"), QStringLiteral("webm")};
    QCoro::Task<std::optional<QString>> picking = _pickFile(extensions);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || _closed || !picked || picked->isEmpty() || _importing || !_sounds)
        co_return;
    _importing = sound;
    _refresh();
    emit changed();
    QString message;
    try {
        co_await _service().importSound(sound, *picked);
        message = soundText(QV_TR_KEY("Son personnalisé enregistré sur cet appareil."));
    } catch (const SoundError& error) {
        message = error.isFormat() ? error.message() : soundText(QV_TR_KEY("Impossible de lire ou d’enregistrer ce son."));
    } catch (...) {
        message = soundText(QV_TR_KEY("Impossible de lire ou d’enregistrer ce son."));
    }
    if (!self || _closed)
        co_return;
    _importing.reset();
    _refresh();
    _show(message);
}

void CustomSoundSettingsModel::close()
{
    _closed = true;
}
