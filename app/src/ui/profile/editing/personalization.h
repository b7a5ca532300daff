#pragma once
// A member's private birth date and location: the country table with its flags, the reading of the server's
// record (each field on its own), the block shown under a member's name, and the editor's state.
#include "core/json.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppController;
class QJSEngine;
class QQmlEngine;

namespace qv::profile {

struct Country
{
    QString code;
    QString name;
};
// The 249 countries in the list's order (French alphabetical order of their names).
const std::vector<Country>& countryTable();
// The French name of an upper-case code, or "" (lower-case codes are not found).
QString qvCountryName(const QString& code);
// "assets/country-flags/<code in lower case>.svg" for a known code, else "".
QString qvCountryFlagAsset(const QString& code);

struct PersonalizationRecord
{
    std::optional<QDate> birthDate;
    bool birthdayEnabled = false;
    QString countryCode;
    QString region;
    QString municipality;
    bool showCountry = false;
    bool showRegion = false;
    bool showMunicipality = false;
};
struct PersonalizationReading
{
    PersonalizationRecord record;
    // A field held a value of another kind than its own: it reads as absent.
    bool malformed = false;
};
// The record of a status reply; each field is read on its own.
PersonalizationReading readPersonalization(const Json& value);
// The record as "set_profile_personalization" sends it (region and municipality trimmed).
Json personalizationJson(const PersonalizationRecord& record);
// "03/02/2001": day and month with two digits, the year with its own digits.
QString birthDateLabel(const QDate& date);
// The first day the picker offers: the same month and day 130 years back (29 February → 28 February).
QDate birthDateFloor(const QDate& today);
// Where the picker starts: the date kept inside the offered range, or today without one.
QDate birthDatePickerStart(const std::optional<QDate>& birthDate, const QDate& today);

// What the block under a member's name shows: the birthday banner, the flag's country and the location line.
struct PersonalizationDetails
{
    bool birthdayToday = false;
    QString countryCode; // known codes only
    QString location;
};
PersonalizationDetails personalizationDetails(const Json& value);

class ProfilePersonalization : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static ProfilePersonalization* create(QQmlEngine*, QJSEngine*) { return new ProfilePersonalization; }
    // {birthdayToday, country, location} of a profile's "personalization" value.
    Q_INVOKABLE QVariantMap details(const QVariant& value) const;
    // The flag image of a code, or an empty address.
    Q_INVOKABLE QUrl flag(const QString& code) const;
    // [{value, text}] — "Non renseigné" then the countries.
    Q_INVOKABLE QVariantList countries(const QString& none) const;
};

class ProfilePersonalizationEditorState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool hasBirthDate READ hasBirthDate NOTIFY changed)
    Q_PROPERTY(QString birthDateLabel READ birthDateText NOTIFY changed)
    Q_PROPERTY(bool birthdayEnabled READ birthdayEnabled WRITE setBirthdayEnabled NOTIFY changed)
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY changed)
    Q_PROPERTY(QString region READ region WRITE setRegion NOTIFY changed)
    Q_PROPERTY(QString municipality READ municipality WRITE setMunicipality NOTIFY changed)
    Q_PROPERTY(bool showCountry READ showCountry WRITE setShowCountry NOTIFY changed)
    Q_PROPERTY(bool showRegion READ showRegion WRITE setShowRegion NOTIFY changed)
    Q_PROPERTY(bool showMunicipality READ showMunicipality WRITE setShowMunicipality NOTIFY changed)

public:
    static const QString invalidReplyMessage;
    static const QString savedMessage;

    explicit ProfilePersonalizationEditorState(QObject* parent = nullptr);
    ~ProfilePersonalizationEditorState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    bool available() const { return _available; }
    QString error() const { return _error; }
    // A clean load happened and nothing runs.
    bool canSave() const { return !_loading && !_saving && _available && _clean; }
    bool hasBirthDate() const { return _record.birthDate.has_value(); }
    QString birthDateText() const { return _record.birthDate ? birthDateLabel(*_record.birthDate) : QString(); }
    bool birthdayEnabled() const { return _record.birthdayEnabled; }
    void setBirthdayEnabled(bool on);
    QString countryCode() const { return _record.countryCode; }
    void setCountryCode(const QString& code);
    QString region() const { return _record.region; }
    void setRegion(const QString& text);
    QString municipality() const { return _record.municipality; }
    void setMunicipality(const QString& text);
    bool showCountry() const { return _record.showCountry; }
    void setShowCountry(bool on);
    bool showRegion() const { return _record.showRegion; }
    void setShowRegion(bool on);
    bool showMunicipality() const { return _record.showMunicipality; }
    void setShowMunicipality(bool on);
    const PersonalizationRecord& record() const { return _record; }

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Takes the owner and loads once.
    void start();

    // The picker's range and start for today's local date, as "YYYY-MM-DD": a QDate reaches JavaScript as
    // midnight in UTC, another day in some time zones.
    Q_INVOKABLE QString pickerFirst() const;
    Q_INVOKABLE QString pickerLast() const;
    Q_INVOKABLE QString pickerStart() const;
    void setBirthDate(const QDate& date);
    // The picker's "YYYY-MM-DD"; anything else changes nothing.
    Q_INVOKABLE void chooseBirthDate(const QString& isoDate) { setBirthDate(QDate::fromString(isoDate, Qt::ISODate)); }
    // "Effacer la date": no date, no decoration.
    Q_INVOKABLE void clearBirthDate();
    Q_INVOKABLE void save();

    // Today's local date (tests fix it).
    static void setToday(std::optional<QDate> today);

signals:
    void changed();
    // A transient bar's text, already in the interface language.
    void notice(const QString& text, int ms);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> send(Json record);
    bool ownerStillSignedIn() const;
    void edit(const std::function<void(PersonalizationRecord&)>& change);

    QPointer<AppController> _controller;
    bool _started = false;
    std::optional<qint64> _owner;
    PersonalizationRecord _record;
    bool _loading = true;
    bool _saving = false;
    bool _available = false;
    bool _clean = false;
    QString _error;
};

} // namespace qv::profile
