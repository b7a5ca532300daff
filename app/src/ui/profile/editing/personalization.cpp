/*
 * Reads a member's birth date and location from server JSON, shows them under a name, and lets
 * their owner edit and send them back. Reading comes in two strengths: the editor's record notes
 * fields of the wrong kind, while the display block skips what it can't use. The editor must have
 * its controller before start, which notes the owner and loads once; the setters then change one
 * shared record through edit, and save sends it whole. Saving stays shut until a load has ended
 * well, and replies are matched against the noted owner, because the account may change during a
 * wait. Country codes are checked against one table, loaded on first use.
 */
#include "ui/profile/editing/personalization.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "ui/foundation/busy_step.h"

#include <QFile>
#include <QHash>
#include <QUrl>

namespace qv::profile {

const QString ProfilePersonalizationEditorState::invalidReplyMessage =
    QStringLiteral(QV_AS_WRITTEN("Le serveur a renvoyé une réponse invalide. Réessayez."));
// Kept as a key and translated when the notice is sent, so it follows the language in use at that
// moment.
const QString ProfilePersonalizationEditorState::savedMessage =
    QStringLiteral(QV_TR_KEY("Confidentialité du profil enregistrée."));

namespace {

// Returned by reference so that setToday writes the very value personalizationToday reads. It is
// shared by the whole process, not held per editor.
std::optional<QDate>& fixedPersonalizationToday()
{
    static std::optional<QDate> today;
    return today;
}

QDate personalizationToday()
{
    // The system date is asked for at each call, so an editor left open past midnight moves on to
    // the new day.
    return fixedPersonalizationToday().value_or(QDate::currentDate());
}

const QHash<QString, QString>& countryNamesByCode()
{
    // Built once from the table. If a code occurred twice, the later name would win.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> all;
        for (const Country& country : countryTable())
            all.insert(country.code, country.name);
        return all;
    }();
    return names;
}

// One field of the record: its value when of the expected kind, none when absent or null; another kind marks
// the reading malformed.
const Json* personalizationField(const Json& map, const char* key, bool (Json::*expected)() const noexcept, bool& malformed)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    // The flag is only ever raised here, never cleared, so one variable can gather the result of
    // several fields.
    if (!((*it).*expected)()) {
        malformed = true;
        return nullptr;
    }
    // Points into the map itself, so it is valid only while that JSON lives unchanged.
    return &*it;
}

std::optional<QDate> readBirthDate(const QString& text)
{
    QDate date = QDate::fromString(text, Qt::ISODate);
    // Text that is not a plain date gets a second try as a date with a time, of which only the day
    // is kept.
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate).date();
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// "Visible" in the profile's block: no entry, true or the number 1.
bool personalizationVisible(const Json& map, const char* key)
{
    // A missing entry counts as visible, but null does not: 1 and 1.0 give true, while 0, 2, "1"
    // and null give false. The editor's record differs, since a missing flag is false there.
    const auto it = map.find(key);
    if (it == map.end())
        return true;
    if (it->is_boolean())
        return it->get<bool>();
    return it->is_number() && it->get<double>() == 1.0;
}

} // namespace

const std::vector<Country>& countryTable()
{
    // Filled on the first call and kept. If the resource can't be opened or parsed, the table
    // stays empty for the life of the process and every code is then unknown.
    static const std::vector<Country> table = [] {
        std::vector<Country> all;
        QFile file(QStringLiteral(":/qt/qml/Quorvane/Profile/editing/countries.json"));
        if (!file.open(QIODevice::ReadOnly))
            return all;
        // The last argument turns off exceptions: broken JSON gives a discarded value, which fails
        // the array test below.
        const Json list = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!list.is_array())
            return all;
        // A row that is not exactly a pair of strings is skipped without affecting the others.
        for (const Json& row : list)
            if (row.is_array() && row.size() == 2 && row[0].is_string() && row[1].is_string())
                all.push_back({toQString(row[0]), toQString(row[1])});
        return all;
    }();
    return table;
}

QString qvCountryName(const QString& code)
{
    return countryNamesByCode().value(code);
}

QString qvCountryFlagAsset(const QString& code)
{
    if (qvCountryName(code).isEmpty())
        return {};
    return QStringLiteral("assets/country-flags/") + code.toLower() + QStringLiteral(".svg");
}

PersonalizationReading readPersonalization(const Json& value)
{
    PersonalizationReading reading;
    if (!value.is_object()) {
        // Null means nothing is recorded yet and reads as a clean, default record. A list, a
        // string or a number in its place is malformed.
        reading.malformed = !value.is_null();
        return reading;
    }
    bool& bad = reading.malformed;
    PersonalizationRecord& record = reading.record;
    if (const Json* birth = personalizationField(value, "birth_date", &Json::is_string, bad))
        record.birthDate = readBirthDate(toQString(*birth));
    // A string that is no known code is left out without marking the reading malformed: that mark
    // is about the kind of a value, not its content.
    if (const Json* code = personalizationField(value, "country_code", &Json::is_string, bad); code && !qvCountryName(toQString(*code)).isEmpty())
        record.countryCode = toQString(*code);
    if (const Json* region = personalizationField(value, "region", &Json::is_string, bad))
        record.region = toQString(*region);
    if (const Json* municipality = personalizationField(value, "municipality", &Json::is_string, bad))
        record.municipality = toQString(*municipality);
    const auto flag = [&](const char* key) {
        const Json* on = personalizationField(value, key, &Json::is_boolean, bad);
        // An absent flag reads as false, so nothing is shown unless the record says so.
        return on && on->get<bool>();
    };
    record.birthdayEnabled = flag("birthday_enabled");
    record.showCountry = flag("show_country");
    record.showRegion = flag("show_region");
    record.showMunicipality = flag("show_municipality");
    return reading;
}

Json personalizationJson(const PersonalizationRecord& record)
{
    Json json = Json::object();
    // Without a date the field is sent as an explicit null and not omitted. 5 March 1990 becomes
    // "1990-03-05".
    json["birth_date"] = record.birthDate ? Json(QStringLiteral("%1-%2-%3")
                                                     .arg(record.birthDate->year(), 4, 10, QLatin1Char('0'))
                                                     .arg(record.birthDate->month(), 2, 10, QLatin1Char('0'))
                                                     .arg(record.birthDate->day(), 2, 10, QLatin1Char('0'))
                                                     .toStdString())
                                          : Json(nullptr);
    json["birthday_enabled"] = record.birthdayEnabled;
    json["country_code"] = record.countryCode.toStdString();
    json["region"] = record.region.trimmed().toStdString();
    json["municipality"] = record.municipality.trimmed().toStdString();
    json["show_country"] = record.showCountry;
    json["show_region"] = record.showRegion;
    json["show_municipality"] = record.showMunicipality;
    return json;
}

QString birthDateLabel(const QDate& date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QDate birthDateFloor(const QDate& today)
{
    const int year = today.year() - 130;
    // 29 February of a year without one is the 28th.
    const int day = std::min(today.day(), QDate(year, today.month(), 1).daysInMonth());
    return QDate(year, today.month(), day);
}

QDate birthDatePickerStart(const std::optional<QDate>& birthDate, const QDate& today)
{
    if (!birthDate)
        return today;
    // A stored date outside the range still opens the picker on a day it offers: a future one on
    // today, one that is too old on the floor.
    return std::clamp(*birthDate, birthDateFloor(today), today);
}

PersonalizationDetails personalizationDetails(const Json& value)
{
    // Stands in for a value that is not an object, so the code below needs no second path. It is
    // static because map keeps a reference to it.
    static const Json empty = Json::object();
    const Json& map = value.is_object() ? value : empty;
    PersonalizationDetails details;
    const auto text = [&](const char* key) -> QString {
        const auto it = map.find(key);
        return it != map.end() && it->is_string() ? toQString(*it) : QString();
    };
    const QString country = personalizationVisible(map, "show_country") ? text("country_code") : QString();
    const QString countryName = qvCountryName(country);
    QStringList parts;
    // The code is passed on only along with a known name, so a hidden or unknown country yields
    // neither a flag nor a text.
    if (!countryName.isEmpty()) {
        parts << countryName;
        details.countryCode = country;
    }
    // Trimming serves only to detect blank text; the region is shown with its spaces as received.
    if (personalizationVisible(map, "show_region") && !text("region").trimmed().isEmpty())
        parts << text("region");
    if (personalizationVisible(map, "show_municipality") && !text("municipality").trimmed().isEmpty())
        parts << text("municipality");
    // Joining only the parts that are present leaves no stray separator: a country and a
    // municipality without a region give "country · municipality".
    details.location = parts.join(QStringLiteral(" · "));
    const auto today = map.find("birthday_today");
    // Taken from the received value, not worked out from a birth date. Only a real true counts;
    // the number 1, accepted for visibility, does not.
    details.birthdayToday = today != map.end() && today->is_boolean() && today->get<bool>();
    return details;
}

QVariantMap ProfilePersonalization::details(const QVariant& value) const
{
    const PersonalizationDetails shown = personalizationDetails(variantToJson(value));
    return {{QStringLiteral("birthdayToday"), shown.birthdayToday},
            {QStringLiteral("country"), shown.countryCode},
            {QStringLiteral("location"), shown.location}};
}

QUrl ProfilePersonalization::flag(const QString& code) const
{
    const QString asset = qvCountryFlagAsset(code);
    return asset.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Profile/") + asset);
}

QVariantList ProfilePersonalization::countries(const QString& none) const
{
    // The first row has an empty value, which setCountryCode stores as no country.
    QVariantList list{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("text"), none}}};
    for (const Country& country : countryTable())
        list << QVariantMap{{QStringLiteral("value"), country.code}, {QStringLiteral("text"), country.name}};
    return list;
}

ProfilePersonalizationEditorState::ProfilePersonalizationEditorState(QObject* parent) : QObject(parent) {}

ProfilePersonalizationEditorState::~ProfilePersonalizationEditorState() = default;

void ProfilePersonalizationEditorState::setToday(std::optional<QDate> day)
{
    // An empty optional brings back the system date.
    fixedPersonalizationToday() = day;
}

QObject* ProfilePersonalizationEditorState::controllerObject() const
{
    return _controller.data();
}

void ProfilePersonalizationEditorState::setControllerObject(QObject* controller)
{
    // Neither loads nor changes the owner: start does both, once, so the controller has to be set
    // before it runs.
    _controller = qobject_cast<AppController*>(controller);
    emit changed();
}

bool ProfilePersonalizationEditorState::ownerStillSignedIn() const
{
    // Compares with the member noted by start, so signing out or changing account makes this
    // false.
    return _controller && _owner && _controller->user() && _controller->user()->id() == *_owner;
}

void ProfilePersonalizationEditorState::start()
{
    // A second call does nothing, even if the first one found no controller.
    if (_started)
        return;
    _started = true;
    // Noted before load begins, because load compares the reply's member with it.
    if (_controller && _controller->user())
        _owner = _controller->user()->id();
    qv::startQuietly(load(), "profile personalization", lcUi());
}

QCoro::Task<void> ProfilePersonalizationEditorState::load()
{
    // The editor may be destroyed while the request is pending. After the wait, members are
    // reached through this pointer, and only once it has been tested.
    const QPointer<ProfilePersonalizationEditorState> self(this);
    if (!_controller) {
        _loading = false;
        emit changed();
        co_return;
    }
    std::optional<Json> reply;
    // The outcome is held in local variables, since the handler below can run after the wait,
    // before it is known whether the editor still exists.
    std::optional<QString> failure;
    try {
        QCoro::Task<Json> asked = _controller->server().transport().action(QStringLiteral("profile_personalization_status"));
        reply = co_await asked;
    } catch (const QvApiException& error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    // A reply that arrives after the member changed is ignored: the record stays as it was and
    // available stays false, which keeps saving shut.
    if (reply && self->ownerStillSignedIn()) {
        bool malformed = false;
        const Json* available = personalizationField(*reply, "available", &Json::is_boolean, malformed);
        self->_available = available && available->get<bool>();
        const auto record = reply->find("personalization");
        // A missing block is read as null, which gives a default record without an error.
        const PersonalizationReading reading = readPersonalization(record == reply->end() ? Json() : *record);
        self->_record = reading.record;
        // A field of another kind reads as absent; saving then would wipe what the member never saw.
        self->_clean = !malformed && !reading.malformed;
        if (!self->_clean)
            self->_error = invalidReplyMessage;
    }
    if (failure)
        self->_error = *failure;
    // Done after success, failure and an ignored reply alike, or the editor would remain in its
    // loading state.
    self->_loading = false;
    emit self->changed();
}

void ProfilePersonalizationEditorState::edit(const std::function<void(PersonalizationRecord&)>& change)
{
    // The setters all pass through here, so the record on screen can't drift from the copy being
    // sent.
    if (_saving)
        return;
    change(_record);
    emit changed();
}

void ProfilePersonalizationEditorState::setBirthdayEnabled(bool on)
{
    // The decoration needs a date: switching it on without one leaves it off.
    edit([&](PersonalizationRecord& r) { r.birthdayEnabled = on && r.birthDate.has_value(); });
}

void ProfilePersonalizationEditorState::setCountryCode(const QString& code)
{
    // A code missing from the table clears the country instead of being kept.
    edit([&](PersonalizationRecord& r) { r.countryCode = qvCountryName(code).isEmpty() ? QString() : code; });
}

void ProfilePersonalizationEditorState::setRegion(const QString& text)
{
    edit([&](PersonalizationRecord& r) { r.region = text; });
}

void ProfilePersonalizationEditorState::setMunicipality(const QString& text)
{
    edit([&](PersonalizationRecord& r) { r.municipality = text; });
}

void ProfilePersonalizationEditorState::setShowCountry(bool on)
{
    edit([&](PersonalizationRecord& r) { r.showCountry = on; });
}

void ProfilePersonalizationEditorState::setShowRegion(bool on)
{
    edit([&](PersonalizationRecord& r) { r.showRegion = on; });
}

void ProfilePersonalizationEditorState::setShowMunicipality(bool on)
{
    edit([&](PersonalizationRecord& r) { r.showMunicipality = on; });
}

QString ProfilePersonalizationEditorState::pickerFirst() const
{
    return birthDateFloor(personalizationToday()).toString(Qt::ISODate);
}

QString ProfilePersonalizationEditorState::pickerLast() const
{
    return personalizationToday().toString(Qt::ISODate);
}

QString ProfilePersonalizationEditorState::pickerStart() const
{
    return birthDatePickerStart(_record.birthDate, personalizationToday()).toString(Qt::ISODate);
}

void ProfilePersonalizationEditorState::setBirthDate(const QDate& date)
{
    // Unreadable picker text arrives here as an invalid date. It has to stop before the clamp,
    // which would turn it into a real day.
    if (!date.isValid())
        return;
    // A date outside the picker's range is moved to the nearest end, not refused: tomorrow becomes
    // today.
    edit([&](PersonalizationRecord& r) { r.birthDate = std::clamp(date, birthDateFloor(personalizationToday()), personalizationToday()); });
}

void ProfilePersonalizationEditorState::clearBirthDate()
{
    // Both fields change in one edit, so listeners do not see the decoration enabled without a
    // date.
    edit([](PersonalizationRecord& r) {
        r.birthDate.reset();
        r.birthdayEnabled = false;
    });
}

void ProfilePersonalizationEditorState::save()
{
    // Checks the member again at the moment of saving, so one member's details are not sent under
    // another account.
    if (!canSave() || !ownerStillSignedIn())
        return;
    _error.clear();
    // The record is turned into JSON before the task starts, so the task works on its own copy.
    qv::startQuietly(send(personalizationJson(_record)), "profile personalization save", lcUi());
}

QCoro::Task<void> ProfilePersonalizationEditorState::send(Json record)
{
    const StaleGuard guard(this);
    // The text callback only stores the error; it is the busy callback that emits changed.
    QCoro::Task<void> sending = runBusyStep(
        guard, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { _error = text; },
        [this, guard, record = std::move(record)]() mutable -> QCoro::Task<void> {
            // The owner can be dereferenced because save has just checked, through
            // ownerStillSignedIn, that it is set.
            Json fields = Json{{"expected_user_id", *_owner}, {"personalization", std::move(record)}};
            QCoro::Task<Json> sent = _controller->server().transport().action(QStringLiteral("set_profile_personalization"),
                                                                               std::move(fields));
            co_await sent;
            // After the wait, success is announced only if the guard still holds and the same
            // member is signed in.
            if (guard.stillCurrent() && ownerStillSignedIn())
                emit notice(AppLanguage::current().text(savedMessage), 4000);
        });
    co_await sending;
}

} // namespace qv::profile
