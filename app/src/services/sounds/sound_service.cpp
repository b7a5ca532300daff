/*
 * Holds the sound settings (main switch, volume, slots turned off, imported files) and plays
 * sounds through short-lived players. A change goes through _queue: it loads first with
 * _initialize, writes the complete new state with _persist, and only then takes it into memory and
 * announces it, so a failed write leaves the old settings in force. play waits for the load
 * through _ready, checks the settings and hands over to _playAudio, with the built-in asset as
 * second try. Imported files carry names bound to their slot, tested by ownedName before use and
 * before deletion. The incoming-call ringtone reads the same state through callbacks.
 */
#include "services/sounds/sound_service.h"

#include "core/atomic_file.h"
#include "core/detached_task.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text_cut.h"
#include "core/time_limit.h"
#include "core/whole_match.h"
#include "core/worker_call.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/sounds/incoming_call_ringtone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include <cmath>

using qv::Json;
using qv::media::AudioPlayerPtr;
using qv::media::AudioSource;

namespace {

SoundService* s_instance = nullptr;

const QString preferencesName = QStringLiteral("sound-preferences.json");
const QString customFolderName = QStringLiteral("custom-sounds");
constexpr qint64 probeTimeoutMs = 6'000;
constexpr qint64 cleanupTimeoutMs = 1'000;
// The longest a player is kept when no end or failure is signalled. It is counted from before the
// start steps and exceeds the 10 seconds allowed for an imported sound.
constexpr qint64 safetyReleaseMs = 15'000;
// Counted in UTF-16 units. safeLabel cuts at 60 code points, which take at most 120 units, so its
// labels fit.
constexpr qsizetype maxLabelUnits = 240;

struct SlotInfo {
    const char* asset;
    const char* label;
};

// In the slot order of `qvSoundSlots`.
const SlotInfo slotInfo[] = {
    {"sounds/notification-message.wav", QV_TR_KEY("Message")},
    {"sounds/notification-private.wav", QV_TR_KEY("Message privé")},
    {"sounds/incoming-call.wav", QV_TR_KEY("Appel entrant")},
    {"sounds/notification-friend.wav", QV_TR_KEY("Demande d’ami")},
    {"sounds/notification-mention.wav", QV_TR_KEY("Mention")},
    {"sounds/voice-join.wav", QV_TR_KEY("Connexion au vocal")},
    {"sounds/voice-leave.wav", QV_TR_KEY("Déconnexion du vocal")},
    {"sounds/voice-mute.wav", QV_TR_KEY("Micro activé ou désactivé")},
    {"sounds/voice-deafen.wav", QV_TR_KEY("Mode sourd")},
    {"sounds/camera-on.wav", QV_TR_KEY("Caméra activée")},
    {"sounds/camera-off.wav", QV_TR_KEY("Caméra désactivée")},
    {"sounds/screen-share-start.wav", QV_TR_KEY("Partage d’écran démarré")},
    {"sounds/screen-share-stop.wav", QV_TR_KEY("Partage d’écran arrêté")},
    {"sounds/screen-viewer-join.wav", QV_TR_KEY("Spectateur arrivé")},
    {"sounds/screen-viewer-leave.wav", QV_TR_KEY("Spectateur parti")},
};

// The enum value is the table index, so a slot added to the enum needs its row at the same
// position in slotInfo.
const SlotInfo& infoOf(QvSound sound)
{
    return slotInfo[static_cast<int>(sound)];
}

// Accepts only text that safeLabel would leave unchanged: "a/b.wav" is refused because its safe
// form is "b.wav", and so is a label with a space at either end.
bool validLabel(const Json& value)
{
    if (!value.is_string())
        return false;
    const QString label = qv::toQString(value);
    return !label.isEmpty() && label.size() <= maxLabelUnits && label == SoundService::safeLabel(label);
}

// A custom-sound entry whose file is owned by its slot and whose label is its own safe form.
std::optional<CustomSound> customEntry(QvSound sound, const Json& entry)
{
    // A missing key comes back as null and so fails the same test as a value of the wrong type.
    // The entry itself must already be known to be an object.
    const Json file = entry.value("file", Json());
    const Json label = entry.value("label", Json());
    if (!file.is_string() || !SoundService::ownedName(qv::toQString(file), sound) || !validLabel(label))
        return std::nullopt;
    return CustomSound{qv::toQString(file), qv::toQString(label)};
}

// Reads a whole local file below `maxBytes` (the length first, then the running total).
QByteArray readBoundedNow(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Fichier audio introuvable ou invalide.")));
    // The kind matters to importSound: a format error reaches the member with this message, while
    // a storage error is replaced there by the general import notice.
    if (info.size() < 1 || info.size() > maxBytes)
        throw SoundError::format(QStringLiteral(QV_TR_KEY("Taille du fichier non autorisée.")));
    const std::optional<QByteArray> bytes = qv::readFileCapped(path, maxBytes);
    if (!bytes) {
        // Grown past the cap while it was read, or unreadable.
        if (QFileInfo(path).size() > maxBytes)
            throw SoundError::format(QStringLiteral(QV_TR_KEY("Taille du fichier non autorisée.")));
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Fichier audio introuvable ou invalide.")));
    }
    // Reached when the file was emptied between the size test and the read.
    if (bytes->isEmpty())
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Fichier audio introuvable ou invalide.")));
    return *bytes;
}

QCoro::Task<QByteArray> readOnWorker(QString path, qint64 maxBytes)
{
    // The job owns copies of its arguments, because the caller may reach its time limit and go
    // away while the worker is still busy.
    auto job = [path, maxBytes] { return readBoundedNow(path, maxBytes); };
    auto call = qv::onWorker(job);
    co_return co_await call;
}

QCoro::Task<void> writeOnWorker(QString path, QByteArray bytes)
{
    auto job = [path, bytes] {
        qv::writeFileAtomically(path, bytes, QStringLiteral(".part"));
        return true;
    };
    auto call = qv::onWorker(job);
    co_await call;
}

} // namespace

// The base class is built first and takes the translated text; _message is then read back from it,
// so what() and message() carry the same words.
SoundError::SoundError(Kind kind, const QString& message)
    : std::runtime_error(AppLanguage::current().text(message).toStdString()), _kind(kind),
      _message(QString::fromStdString(std::runtime_error::what()))
{
}

// One running sound. _active and the coroutines working on it share it, while the signal handlers
// hold it weakly. The flags keep its end orderly: cleaned lets the release happen once, started
// separates a failure while starting (thrown to play) from a later one (handled by the signal),
// and fellBack limits the built-in replacement to one.
struct SoundService::Playback {
    AudioPlayerPtr player;
    std::unique_ptr<qv::Timer> safety;
    QMetaObject::Connection completion;
    QMetaObject::Connection failure;
    bool cleaned = false;
    bool started = false;
    bool failed = false;
    bool fellBack = false;
};

SoundService::SoundService(SoundServiceSetup setup, QObject* parent)
    : QObject(parent), _setup(std::move(setup)),
      _folder(_setup.folder ? _setup.folder : &qv::prefs::AppSupportFolder::standard()),
      _clock(_setup.clock ? *_setup.clock : qv::Clock::system())
{
    if (!_setup.players)
        _setup.players = qv::media::systemAudioPlayers();
    // Asks for the configuration at each call instead of storing the answer, so switching streamer
    // mode takes effect on the next sound.
    if (!_setup.notificationsMuted)
        _setup.notificationsMuted = [] { return StreamerModeService::instance().config().notificationsMuted(); };
}

SoundService::SoundService(QString folder, std::function<bool()> notificationsMuted,
                           qv::media::AudioPlayerFactory players, QObject* parent)
    : SoundService(
          [&] {
              SoundServiceSetup setup;
              setup.notificationsMuted = std::move(notificationsMuted);
              setup.players = std::move(players);
              return setup;
          }(),
          parent)
{
    // The delegated constructor has already picked the standard folder, as _ownFolder cannot be
    // filled before it returns. Both pointers are redirected here, before any path has been looked
    // up.
    _ownFolder = std::make_unique<qv::prefs::FixedFolder>(folder);
    _setup.folder = _ownFolder.get();
    _folder = _ownFolder.get();
}

SoundService::~SoundService() = default;

SoundService& SoundService::instance()
{
    if (!s_instance)
        s_instance = new SoundService(SoundServiceSetup{});
    return *s_instance;
}

// Replaces the pointer only: the former service is not deleted. After a null, instance() builds a
// new one.
void SoundService::setInstance(SoundService* service)
{
    s_instance = service;
}

// ---- rules ----

QString SoundService::assetOf(QvSound sound)
{
    return QString::fromUtf8(infoOf(sound).asset);
}

QString SoundService::labelOf(QvSound sound)
{
    // Gives the French key as it stands in the table; no translation happens here.
    return QString::fromUtf8(infoOf(sound).label);
}

// With a slot, only that slot's names match; without one, those of any slot do. The 24 digits are
// the 12 random bytes drawn by _importBody. As the whole name must match, one containing a path
// separator is refused.
bool SoundService::ownedName(const QString& name, std::optional<QvSound> sound)
{
    QStringList names;
    if (sound) {
        names << qvSoundName(*sound);
    } else {
        for (QvSound slot : qvSoundSlots)
            names << qvSoundName(slot);
    }
    const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("(?:%1)-[a-f0-9]{24}\\.(?:wav|mp3|aac|m4a|ogg|webm)").arg(names.join(u'|')));
    return qv::wholeMatch(pattern, name);
}

QString SoundService::baseName(const QString& path)
{
    // Both separators count, whatever the platform: in "C:\son\a.wav" the cut is 6 and "a.wav"
    // remains. With no separator the cut is -1, so the whole text is kept from position 0.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString SoundService::safeLabel(const QString& path)
{
    QString label;
    for (const QChar c : baseName(path)) {
        // Control characters go before the trimming and the cut, so they neither shield spaces at
        // the ends nor use up part of the 60.
        if (c.unicode() > 0x1F && c.unicode() != 0x7F)
            label += c;
    }
    return qv::cutCodePoints(label.trimmed(), 60);
}

// Judges by the content and ignores the file name; gives none for an unknown or too short
// beginning. The result is also the extension under which an import is stored, so each value must
// be among the extensions ownedName accepts.
std::optional<QString> SoundService::sniffFormat(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (n >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE")
        return QStringLiteral("wav");
    // The container type is shared with other media, so only the listed brands count as m4a;
    // another one goes on to the tests below.
    if (n >= 12 && bytes.mid(4, 4) == "ftyp") {
        const QByteArray brand = bytes.mid(8, 4);
        for (const char* known : {"M4A ", "M4B ", "M4P ", "isom", "mp42", "mp41"})
            if (brand == known)
                return QStringLiteral("m4a");
    }
    if (n >= 4 && bytes.startsWith("OggS"))
        return QStringLiteral("ogg");
    // The two masks keep AAC and MP3 frames apart. A second byte of 0xF1 gives 0xF0 under 0xF6, so
    // it is aac. 0xFB gives 0xF2 and fails here, but passes the mp3 test below, where its 0x06
    // bits are not zero.
    if (n >= 7 && at(0) == 0xFF && (at(1) & 0xF6) == 0xF0)
        return QStringLiteral("aac");
    if (n >= 4 && bytes.startsWith("ID3"))
        return QStringLiteral("mp3");
    if (n >= 4 && at(0) == 0xFF && (at(1) & 0xE0) == 0xE0 && (at(1) & 0x06) != 0)
        return QStringLiteral("mp3");
    // These four bytes open any EBML file, Matroska included, hence the search for the word "webm"
    // near the beginning.
    if (n >= 8 && at(0) == 0x1A && at(1) == 0x45 && at(2) == 0xDF && at(3) == 0xA3 &&
        QString::fromLatin1(bytes.left(4096)).contains(QLatin1String("webm")))
        return QStringLiteral("webm");
    return std::nullopt;
}

std::optional<QString> SoundService::customLabel(QvSound sound) const
{
    const auto it = _custom.find(sound);
    if (it == _custom.end())
        return std::nullopt;
    return it->second.label;
}

// ---- folder and file ----

QCoro::Task<QString> SoundService::_directory()
{
    // Only a successful lookup is remembered; after a failure or a timeout the next caller asks
    // again.
    if (_folderPath)
        co_return QString(*_folderPath);
    QPointer<SoundService> self(this);
    QCoro::Task<QString> lookup = qv::withTimeout<QString>(_clock, stepTimeoutMs, _folder->path());
    const QString path = co_await std::move(lookup);
    if (self)
        _folderPath = path;
    co_return path;
}

QString SoundService::_preferencesFile(const QString& folder) const
{
    return QDir(folder).filePath(preferencesName);
}

// ---- load ----

QCoro::Task<void> SoundService::initialize()
{
    // The way in from outside the queue. Jobs that already run in _queue call _initialize directly
    // instead.
    QPointer<SoundService> self(this);
    auto job = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->_initialize();
    };
    co_await _queue.run(job);
}

// Loads once per service and lets no reading error out: an unreadable or invalid document leaves
// the default settings. Once it returns with the service still alive, _ready is set, so those
// waiting in play go on in either case.
QCoro::Task<void> SoundService::_initialize()
{
    if (_loadStarted)
        co_return;
    // Set before the first wait, so that a second caller cannot start another load.
    _loadStarted = true;
    _ready = qv::SharedFuture<void>();
    QPointer<SoundService> self(this);
    std::optional<Json> understood;
    try {
        const QString folder = co_await _directory();
        if (!self)
            co_return;
        const QString path = _preferencesFile(folder);
        // exists() follows links and is false for a dangling one, so links are tested separately.
        // The read then refuses them and the defaults stay.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            QCoro::Task<QByteArray> reading = _readBounded(path, maxPreferenceBytes);
            const QByteArray bytes = co_await std::move(reading);
            if (!self)
                co_return;
            const std::optional<Json> document = qv::tryParseJson(bytes);
            if (document && document->is_object()) {
                const Json version = document->value("version", Json());
                if (version.is_null()) {
                    const Json enabled = document->value("enabled", Json());
                    // Without a version, the document counts only if a boolean enabled is its sole
                    // key: {"enabled": false} turns the sounds off and leaves volume and slots at
                    // their defaults.
                    if (document->size() == 1 && enabled.is_boolean())
                        _enabled = enabled.get<bool>();
                } else {
                    const Json enabled = document->value("enabled", Json());
                    const Json volume = document->value("volume", Json());
                    const Json sounds = document->value("sounds", Json());
                    // All or nothing at this level: a volume of 1.5 or a version of 3 discards the
                    // entire document. The type tests stand before each get, which would throw on
                    // another type.
                    const bool valid = version.is_number_integer() && version.get<qint64>() == 2 &&
                                       enabled.is_boolean() && sounds.is_object() && sounds.size() <= 15 &&
                                       volume.is_number() && std::isfinite(volume.get<double>()) &&
                                       volume.get<double>() >= 0 && volume.get<double>() <= 1;
                    if (valid)
                        understood = *document;
                }
            }
        }
    } catch (...) {
        understood.reset();
    }
    if (!self)
        co_return;
    if (understood) {
        const Json& sounds = (*understood)["sounds"];
        // Decides only whether files may be tidied away below. A document with an unknown slot, an
        // unknown key or a bad entry may refer to files this code cannot account for, so nothing
        // is deleted then, though its readable entries are still used.
        bool whole = true;
        for (const auto& [key, entry] : sounds.items()) {
            const auto slot = qvSoundFromName(QString::fromStdString(key));
            if (!slot || !entry.is_object() || !entry.value("enabled", Json()).is_boolean()) {
                whole = false;
                break;
            }
            for (const auto& [name, value] : entry.items()) {
                if (name != "enabled" && name != "file" && name != "label")
                    whole = false;
            }
            // A file and its label belong together: an entry with just one of them, or with an
            // invalid one, makes the document incomplete.
            if (whole && (entry.contains("file") || entry.contains("label")) && !customEntry(*slot, entry))
                whole = false;
            if (!whole)
                break;
        }
        _enabled = (*understood)["enabled"].get<bool>();
        _volume = (*understood)["volume"].get<double>();
        for (QvSound slot : qvSoundSlots) {
            // Each slot has its own try, so that one bad entry does not cost the others their
            // settings.
            try {
                const std::string key = qvSoundName(slot).toStdString();
                if (!sounds.contains(key) || !sounds[key].is_object())
                    continue;
                const Json& entry = sounds[key];
                // Only an explicit false turns a slot off; a missing or odd value leaves it on.
                if (entry.value("enabled", Json()) == Json(false))
                    _disabled.insert(slot);
                if (const auto custom = customEntry(slot, entry)) {
                    QCoro::Task<std::optional<QString>> usable = _usableCustomFile(slot, *custom);
                    const std::optional<QString> file = co_await std::move(usable);
                    if (!self)
                        co_return;
                    // When the file cannot be used, the slot keeps its built-in sound.
                    if (file)
                        _custom[slot] = *custom;
                }
            } catch (...) {
                if (!self)
                    co_return;
            }
        }
        if (whole) {
            try {
                co_await _removeOrphans();
            } catch (...) {
            }
            if (!self)
                co_return;
        }
    }
    // Set only now that the settings are complete, and before the announcement, so a ringtone
    // restarted by _changed finds the load finished.
    _ready->setValue();
    _changed();
}

// ---- write ----

QCoro::Task<void> SoundService::_persist(std::map<QvSound, CustomSound> custom, std::set<QvSound> disabled,
                                         bool enabled, double volume)
{
    Json sounds = Json::object();
    for (QvSound slot : qvSoundSlots) {
        Json entry = Json::object();
        entry["enabled"] = !disabled.contains(slot);
        if (const auto it = custom.find(slot); it != custom.end()) {
            entry["file"] = qv::toStd(it->second.file);
            entry["label"] = qv::toStd(it->second.label);
        }
        sounds[qvSoundName(slot).toStdString()] = std::move(entry);
    }
    Json document = Json::object();
    document["version"] = 2;
    document["enabled"] = enabled;
    document["volume"] = static_cast<double>(volume);
    document["sounds"] = std::move(sounds);
    const QByteArray text = qv::dumpJson(document);

    QString folder;
    try {
        folder = co_await _directory();
    } catch (...) {
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Impossible d’enregistrer les sons sur cet appareil.")));
    }
    const QString path = _preferencesFile(folder);
    const QString pending = path + QStringLiteral(".pending");
    if (!QDir().mkpath(folder))
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Impossible d’enregistrer les sons sur cet appareil.")));
    // The new text is first written under this name, so a link there is refused before the write
    // could follow it to another place.
    if (QFileInfo(pending).isSymLink())
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Préférences locales indisponibles.")));
    try {
        qv::detail::writeFileAtomically(path, text, QStringLiteral(".pending"),
                                        _setup.beforeRename ? _setup.beforeRename
                                                            : std::function<void(const QString&)>());
    } catch (...) {
        // Removes what a failed write left behind, but only a plain file. The document under its
        // real name is not touched here.
        const QFileInfo left(pending);
        if (!left.isSymLink() && left.isFile())
            QFile::remove(pending);
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Impossible d’enregistrer les sons sur cet appareil.")));
    }
}

void SoundService::_changed()
{
    // The ringtone comes first and restarts or falls silent even when the signal is withheld after
    // dispose().
    if (_ringtone)
        _ringtone->refreshPolicy();
    if (!_disposed)
        emit changed();
}

// ---- settings changes ----

QCoro::Task<void> SoundService::setEnabled(bool enabled)
{
    QPointer<SoundService> self(this);
    auto job = [self, enabled]() -> QCoro::Task<bool> {
        co_await self->_initialize();
        // An unchanged value is neither written nor announced, and it plays no sample.
        if (!self || enabled == self->_enabled)
            co_return false;
        co_await self->_persist(self->_custom, self->_disabled, enabled, self->_volume);
        if (!self)
            co_return false;
        self->_enabled = enabled;
        self->_changed();
        // True only after switching on, which is what decides about the sample sound below.
        co_return enabled;
    };
    const bool switchedOn = co_await _queue.run(job);
    // Started outside the job, so the queue is not held up while the sample plays.
    if (self && switchedOn)
        qv::startDetached(self->play(QvSound::privateMessage, true));
}

QCoro::Task<void> SoundService::setVolume(double volume)
{
    // isfinite is needed for NaN, which passes both comparisons. The test stands before the queue,
    // so a bad value causes no load and no write.
    if (!std::isfinite(volume) || volume < 0 || volume > 1)
        throw SoundError::format(QStringLiteral(QV_TR_KEY("Le volume doit être compris entre 0 et 100 %.")));
    QPointer<SoundService> self(this);
    auto job = [self, volume]() -> QCoro::Task<void> {
        co_await self->_initialize();
        if (!self)
            co_return;
        co_await self->_persist(self->_custom, self->_disabled, self->_enabled, volume);
        if (!self)
            co_return;
        self->_volume = volume;
        self->_changed();
    };
    co_await _queue.run(job);
}

QCoro::Task<void> SoundService::setSoundEnabled(QvSound sound, bool enabled)
{
    QPointer<SoundService> self(this);
    auto job = [self, sound, enabled]() -> QCoro::Task<void> {
        co_await self->_initialize();
        if (!self)
            co_return;
        // Works on a copy, so the member keeps its value if the write throws. Setting a slot to
        // the state it already has changes nothing in the set, but is still written and announced.
        std::set<QvSound> disabled = self->_disabled;
        if (enabled)
            disabled.erase(sound);
        else
            disabled.insert(sound);
        co_await self->_persist(self->_custom, disabled, self->_enabled, self->_volume);
        if (!self)
            co_return;
        self->_disabled = std::move(disabled);
        self->_changed();
    };
    co_await _queue.run(job);
}

QCoro::Task<void> SoundService::resetSound(QvSound sound)
{
    QPointer<SoundService> self(this);
    auto job = [self, sound]() -> QCoro::Task<void> {
        co_await self->_initialize();
        if (!self)
            co_return;
        std::map<QvSound, CustomSound> custom = self->_custom;
        std::set<QvSound> disabled = self->_disabled;
        // Only the entry goes here. The file follows in _removeOrphans, after the write, so the
        // stored document does not name a file that is already gone.
        custom.erase(sound);
        disabled.erase(sound);
        co_await self->_persist(custom, disabled, self->_enabled, self->_volume);
        if (!self)
            co_return;
        self->_custom = std::move(custom);
        self->_disabled = std::move(disabled);
        self->_changed();
        try {
            co_await self->_removeOrphans();
        } catch (...) {
        }
    };
    co_await _queue.run(job);
}

QCoro::Task<void> SoundService::resetAll()
{
    QPointer<SoundService> self(this);
    auto job = [self]() -> QCoro::Task<void> {
        co_await self->_initialize();
        if (!self)
            co_return;
        // Empty collections mean no imported file and no slot turned off.
        co_await self->_persist({}, {}, true, defaultVolume);
        if (!self)
            co_return;
        self->_custom.clear();
        self->_disabled.clear();
        self->_enabled = true;
        self->_volume = defaultVolume;
        self->_changed();
        try {
            co_await self->_removeOrphans();
        } catch (...) {
        }
    };
    co_await _queue.run(job);
}

// ---- playing ----

bool SoundService::_streamerSuppresses(QvSound sound) const
{
    // Only these four count as notifications; calls, voice, camera and screen-share sounds still
    // play in streamer mode.
    const bool notification = sound == QvSound::message || sound == QvSound::privateMessage ||
                              sound == QvSound::friend_ || sound == QvSound::mention;
    return notification && _setup.notificationsMuted && _setup.notificationsMuted();
}

// Reports no failure: every exception ends here in silence. force skips the main switch and the
// slot's own switch, but neither streamer mode nor a volume of 0.
QCoro::Task<void> SoundService::play(QvSound sound, bool force)
{
    QPointer<SoundService> self(this);
    try {
        if (_streamerSuppresses(sound) || _disposed)
            co_return;
        if (!_loadStarted)
            co_await initialize();
        if (!self || !_ready)
            co_return;
        // Waits on a copy, since the member may be destroyed with the service during the wait.
        qv::SharedFuture<void> ready = *_ready;
        co_await ready;
        if (!self || _disposed)
            co_return;
        if (!force && !(_enabled && isSoundEnabled(sound)))
            co_return;
        if (_volume == 0)
            co_return;
        std::optional<QString> file;
        if (const auto custom = _custom.find(sound); custom != _custom.end()) {
            QCoro::Task<std::optional<QString>> usable = _usableCustomFile(sound, custom->second);
            file = co_await std::move(usable);
            if (!self)
                co_return;
        }
        // Asked a second time, because streamer mode may have been turned on during the waits
        // above.
        if (_streamerSuppresses(sound))
            co_return;
        // A file that fails or takes too long to start is not the end: control leaves the inner
        // catch and goes on to the built-in asset.
        if (file) {
            try {
                PlaybackRequest request{file, assetOf(sound), _volume};
                QCoro::Task<void> playing = qv::withTimeout<void>(_clock, stepTimeoutMs, _playAudio(request));
                co_await std::move(playing);
                co_return;
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        PlaybackRequest request{std::nullopt, assetOf(sound), _volume};
        QCoro::Task<void> playing = qv::withTimeout<void>(_clock, stepTimeoutMs, _playAudio(request));
        co_await std::move(playing);
    } catch (...) {
    }
}

// Returns once the sound has started, not when it ends; from then on the signal handlers and the
// safety timer look after the player. A failure while starting is thrown, so that play can choose
// the asset.
QCoro::Task<void> SoundService::_playAudio(PlaybackRequest request)
{
    QPointer<SoundService> self(this);
    // New playbacks are added at the back, so the front is the oldest; it is cut off to make room.
    // The local pointer keeps it alive while _cleanUp takes it out of the list.
    if (int(_active.size()) >= maxPlayers) {
        std::shared_ptr<Playback> oldest = _active.front();
        co_await _cleanUp(oldest);
        if (!self)
            co_return;
    }
    auto playback = std::make_shared<Playback>();
    playback->player = _setup.players();
    _active.push_back(playback);
    // The playback owns the player and the player's connections own the handlers, so a strong
    // pointer in them would close a circle and nothing would be freed.
    std::weak_ptr<Playback> weak = playback;
    playback->completion = connect(playback->player.get(), &qv::media::AudioPlayer::completed, this, [this, weak] {
        if (const auto p = weak.lock())
            qv::startDetached(_cleanUp(p));
    });
    playback->failure = connect(playback->player.get(), &qv::media::AudioPlayer::failed, this, [this, weak, request] {
        const auto p = weak.lock();
        if (!p)
            return;
        p->failed = true;
        qv::startDetached(_cleanUp(p));
        // Only for a file that failed after its start. Before that, the exception below already
        // sends play to the asset, and doing it here as well would sound it twice.
        if (p->started && !p->fellBack && request.file && !request.asset.isEmpty() && !_disposed) {
            p->fellBack = true;
            qv::startDetached(_playAudio({std::nullopt, request.asset, request.volume}));
        }
    });
    playback->safety = _clock.createTimer();
    connect(playback->safety.get(), &qv::Timer::timeout, this, [this, weak] {
        if (const auto p = weak.lock())
            qv::startDetached(_cleanUp(p));
    });
    playback->safety->start(safetyReleaseMs, true);

    const AudioPlayerPtr player = playback->player;
    const AudioSource source = request.file ? AudioSource::file(*request.file) : AudioSource::asset(request.asset);
    // Kept for later, as co_await is not allowed in a catch handler: the player is released first,
    // then the error goes on to the caller.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> mode =
            qv::withTimeout<void>(_clock, stepTimeoutMs, player->setReleaseMode(qv::media::AudioReleaseMode::stop));
        co_await std::move(mode);
        QCoro::Task<void> volume = qv::withTimeout<void>(_clock, stepTimeoutMs, player->setVolume(request.volume));
        co_await std::move(volume);
        QCoro::Task<void> playing = qv::withTimeout<void>(_clock, stepTimeoutMs, player->play(source, 0));
        co_await std::move(playing);
        // A failure may arrive as a signal while play() itself returns normally.
        if (playback->failed)
            throw SoundError::format(QStringLiteral(QV_TR_KEY("Lecture audio impossible.")));
        playback->started = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            co_await _cleanUp(playback);
        std::rethrow_exception(failure);
    }
}

// Completion, failure, the safety timer, the player limit and disposal all end here, possibly for
// the same playback. The flag is set before the wait, so only the first of them does the work.
QCoro::Task<void> SoundService::_cleanUp(std::shared_ptr<Playback> playback)
{
    if (playback->cleaned)
        co_return;
    playback->cleaned = true;
    if (playback->safety)
        playback->safety->stop();
    _active.remove(playback);
    QObject::disconnect(playback->completion);
    QObject::disconnect(playback->failure);
    qv::Clock& clock = _clock;
    co_await qv::waitAtMost(clock, stepTimeoutMs, playback->player->dispose());
}

// ---- custom sounds ----

QCoro::Task<QByteArray> SoundService::_readBounded(QString path, qint64 maxBytes)
{
    QCoro::Task<QByteArray> reading = qv::withTimeout<QByteArray>(_clock, stepTimeoutMs, readOnWorker(path, maxBytes));
    co_return co_await std::move(reading);
}

// Gives the full path, or none on any problem; it does not throw. Loading, play and the ringtone
// each call it, so a file removed or altered since the last use leads back to the built-in sound.
QCoro::Task<std::optional<QString>> SoundService::_usableCustomFile(QvSound sound, CustomSound custom)
{
    try {
        if (!ownedName(custom.file, sound))
            co_return std::nullopt;
        const QString folder = co_await _directory();
        const QString path = QDir(QDir(folder).filePath(customFolderName)).filePath(custom.file);
        QCoro::Task<QByteArray> reading = _readBounded(path, maxSoundBytes);
        const QByteArray bytes = co_await std::move(reading);
        const std::optional<QString> format = sniffFormat(bytes);
        // The extension must agree with the content: a name ending in .mp3 over WAV data is
        // refused.
        if (!format || !custom.file.endsWith(u'.' + *format))
            co_return std::nullopt;
        co_return path;
    } catch (...) {
    }
    co_return std::nullopt;
}

// Finds the length with a player that is never started. The duration may come from durationUs or,
// if that does not know it yet, from a later durationChanged signal; the shared future joins the
// two.
QCoro::Task<std::optional<qint64>> SoundService::_probeDuration(QString file)
{
    const AudioPlayerPtr player = _setup.players();
    qv::SharedFuture<qint64> duration;
    auto error = std::make_shared<std::optional<QString>>();
    const auto changed = connect(player.get(), &qv::media::AudioPlayer::durationChanged, this, [duration](qint64 us) mutable {
        // The future can be set once, and the signal may come several times. Zero or less is no
        // answer, so the wait goes on.
        if (us > 0 && !duration.isReady())
            duration.setValue(us);
    });
    const auto failed = connect(player.get(), &qv::media::AudioPlayer::failed, this, [duration, error](const QString& reason) mutable {
        *error = reason;
        if (!duration.isReady())
            duration.setException(std::make_exception_ptr(SoundError::format(QStringLiteral(QV_TR_KEY("Impossible de lire ce fichier audio.")))));
    });
    // Takes everything as parameters instead of captures, so its state lives in the coroutine's
    // frame.
    auto probe = [](AudioPlayerPtr player, QString file, qv::SharedFuture<qint64> duration,
                    std::shared_ptr<std::optional<QString>> error) -> QCoro::Task<qint64> {
        const auto check = [&] {
            if (*error)
                throw SoundError::format(QStringLiteral(QV_TR_KEY("Impossible de lire ce fichier audio.")));
        };
        co_await player->setSource(AudioSource::file(file));
        // Failures arrive by signal and do not interrupt the awaited call, so they are looked up
        // after each step.
        check();
        const std::optional<qint64> known = co_await player->durationUs();
        check();
        if (known && *known > 0)
            co_return *known;
        co_return co_await duration;
    };
    std::optional<qint64> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<qint64> bounded = qv::withTimeout<qint64>(_clock, probeTimeoutMs, probe(player, file, duration, error));
        result = co_await std::move(bounded);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cut before the release, so that signals sent while the player is disposed of reach nobody.
    QObject::disconnect(changed);
    QObject::disconnect(failed);
    qv::Clock& clock = _clock;
    co_await qv::waitAtMost(clock, cleanupTimeoutMs, player->dispose());
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<QString> SoundService::_soundDirectory()
{
    const QString folder = co_await _directory();
    const QString path = QDir(folder).filePath(customFolderName);
    const QFileInfo info(path);
    // A link or a plain file in the folder's place is refused; a missing folder is created below.
    if ((info.exists() || info.isSymLink()) && (info.isSymLink() || !info.isDir()))
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Le dossier de sons est indisponible.")));
    if (!QDir().mkpath(path))
        throw SoundError::storage(QStringLiteral(QV_TR_KEY("Le dossier de sons est indisponible.")));
    co_return path;
}

// Deletes the owned files that no slot refers to any more. It trusts _custom to be current, so it
// must run after a change has been taken into memory, not before.
QCoro::Task<void> SoundService::_removeOrphans()
{
    const QString folder = co_await _soundDirectory();
    std::set<QString> referenced;
    for (const auto& [slot, custom] : _custom)
        referenced.insert(custom.file);
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || referenced.contains(entry.fileName()))
            continue;
        // Files with a name of another form stay: _deleteOwned tests the name again.
        _deleteOwned(entry.filePath(), folder);
    }
}

void SoundService::_deleteOwned(const QString& path, const QString& folder) const
{
    const QFileInfo file(path);
    if (!ownedName(baseName(path)) || file.isSymLink() || !file.isFile())
        return;
    // Both sides are resolved to their real paths, and the file must lie directly in the sound
    // folder. An empty result means that the path does not exist.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString own = QFileInfo(folder).canonicalFilePath();
    if (parent.isEmpty() || parent != own)
        return;
    QFile::remove(path);
}

QCoro::Task<void> SoundService::importSound(QvSound sound, QString file)
{
    QPointer<SoundService> self(this);
    auto job = [self, sound, file]() -> QCoro::Task<void> {
        co_await self->_importBody(sound, file);
    };
    co_await _queue.run(job);
}

QCoro::Task<void> SoundService::_importBody(QvSound sound, QString file)
{
    QPointer<SoundService> self(this);
    std::optional<QString> written;
    QString folder;
    try {
        co_await _initialize();
        // Besides tidying, this makes the import fail before anything is read if the sound folder
        // is unavailable.
        co_await _removeOrphans();
        QCoro::Task<QByteArray> reading = _readBounded(file, maxSoundBytes);
        const QByteArray bytes = co_await std::move(reading);
        const std::optional<QString> format = sniffFormat(bytes);
        if (!format)
            throw SoundError::format(QStringLiteral(QV_TR_KEY("Formats acceptés : WAV, MP3, AAC, M4A, OGG et WebM.")));
        // 12 bytes give the 24 hexadecimal digits that ownedName expects. A fresh name for each
        // import leaves the slot's former file intact until the new settings are stored.
        const QByteArray random = [] {
            QByteArray drawn(12, Qt::Uninitialized);
            QRandomGenerator::system()->generate(drawn.begin(), drawn.end());
            return drawn;
        }();
        const QString name = qvSoundName(sound) + u'-' + QString::fromLatin1(random.toHex()) + u'.' + *format;
        folder = co_await _soundDirectory();
        const QString path = QDir(folder).filePath(name);
        // Noted before the write begins, so that the handlers below also delete a file whose write
        // was cut short.
        written = path;
        QCoro::Task<void> writing = qv::withTimeout<void>(_clock, stepTimeoutMs, writeOnWorker(path, bytes));
        co_await std::move(writing);
        // Probes the stored copy, the very file that will be played later, and not the member's
        // original.
        QCoro::Task<std::optional<qint64>> probing =
            qv::withTimeout<std::optional<qint64>>(_clock, stepTimeoutMs, _probeDuration(path));
        const std::optional<qint64> duration = co_await std::move(probing);
        if (!duration || *duration <= 0)
            throw SoundError::format(QStringLiteral(QV_TR_KEY("Impossible de lire ce fichier audio.")));
        if (*duration > maxSoundDurationUs)
            throw SoundError::format(QStringLiteral(QV_TR_KEY("Le son ne doit pas dépasser 10 secondes.")));
        if (!self)
            co_return;
        std::map<QvSound, CustomSound> custom = _custom;
        // The file gets the generated name; the member's own file name survives only as the label.
        custom[sound] = CustomSound{name, safeLabel(file)};
        co_await _persist(custom, _disabled, _enabled, _volume);
        if (!self)
            co_return;
        _custom = std::move(custom);
        // From here on the file belongs to the settings and must not be deleted by a handler.
        written.reset();
    } catch (const SoundError& error) {
        if (self && written)
            _deleteOwned(*written, folder);
        // Format errors tell the member what is wrong with the file and pass unchanged; storage
        // errors, including those of _persist, become the general import notice.
        if (error.isFormat())
            throw;
        throw SoundError::storage(
            QStringLiteral(QV_TR_KEY("Impossible d’importer ce son. Vérifiez le format (2 Mio et 10 secondes maximum).")));
    } catch (const qv::TimeoutError&) {
        if (self && written)
            _deleteOwned(*written, folder);
        throw SoundError::format(QStringLiteral(QV_TR_KEY("La lecture du son a pris trop de temps. Essayez un autre fichier.")));
    } catch (...) {
        if (self && written)
            _deleteOwned(*written, folder);
        throw SoundError::storage(
            QStringLiteral(QV_TR_KEY("Impossible d’importer ce son. Vérifiez le format (2 Mio et 10 secondes maximum).")));
    }
    // Committed: what follows may fail without undoing the import.
    _changed();
    try {
        // Now the file this import replaced is no longer referenced and goes.
        co_await _removeOrphans();
    } catch (...) {
    }
}

// ---- ringtone and disposal ----

void SoundService::startIncomingCallRingtone(qint64 callId, std::optional<qint64> ringMs)
{
    if (_disposed)
        return;
    // Made for the first call and then kept. The callbacks read the settings afresh each time, so
    // later changes need no new ringtone, only the refresh in _changed.
    if (!_ringtone) {
        QPointer<SoundService> self(this);
        IncomingCallRingtone::Callbacks callbacks;
        callbacks.allowed = [self] {
            return self && !self->_disposed && self->_enabled && self->isSoundEnabled(QvSound::incomingCall) &&
                   self->_volume > 0;
        };
        callbacks.source = [self]() -> QCoro::Task<AudioSource> {
            // If the ringtone sets off the load itself, the _changed at the load's end refreshes
            // it: this attempt becomes outdated, and a new one follows with the loaded settings if
            // they allow ringing.
            if (self && !self->_loadStarted)
                co_await self->initialize();
            if (self && self->_ready) {
                qv::SharedFuture<void> ready = *self->_ready;
                co_await ready;
            }
            if (self) {
                if (const auto custom = self->_custom.find(QvSound::incomingCall); custom != self->_custom.end()) {
                    QCoro::Task<std::optional<QString>> usable =
                        self->_usableCustomFile(QvSound::incomingCall, custom->second);
                    if (const std::optional<QString> file = co_await std::move(usable))
                        co_return AudioSource::file(*file);
                }
            }
            // Used when there is no imported file, when it is unusable, or when the service has
            // gone during a wait.
            co_return AudioSource::asset(assetOf(QvSound::incomingCall));
        };
        callbacks.volume = [self] { return self ? self->_volume : 0.0; };
        callbacks.players = _setup.players;
        _ringtone = std::make_unique<IncomingCallRingtone>(std::move(callbacks), _clock);
    }
    _ringtone->start(callId, ringMs);
}

void SoundService::stopIncomingCallRingtone()
{
    if (_ringtone)
        _ringtone->stop();
}

void SoundService::dispose()
{
    if (_disposed)
        return;
    // Set before the release begins, so that a play still waiting for the load gives up instead of
    // opening a new player.
    _disposed = true;
    if (_ringtone)
        _ringtone->dispose();
    qv::startDetached(disposePlayerResources());
}

QCoro::Task<void> SoundService::disposePlayerResources()
{
    QPointer<SoundService> self(this);
    if (_ringtone)
        co_await _ringtone->releaseResources();
    if (!self)
        co_return;
    std::vector<QCoro::Task<void>> cleanups;
    // A copy, because _cleanUp removes each playback from _active while this loop runs.
    const auto playing = _active;
    for (const auto& playback : playing)
        cleanups.push_back(_cleanUp(playback));
    // All releases have already begun, as these tasks start when they are created; the loop only
    // gathers them, so they run side by side and one slow player does not delay the start of the
    // others.
    for (auto& cleanup : cleanups)
        co_await std::move(cleanup);
}
