/*
 * Backs the teams panel, the team editor and the quiz that places a member in a team. The panel
 * reads the shared team state afresh at each question and rebuilds its cards when told of a
 * change. The editor is filled once by `start`, keeps colour, icon and logo itself, and receives
 * the typed texts with `save`. Editor and quiz run their requests as busy steps under a
 * `StaleGuard`, so an answer that comes after `dismiss` changes nothing on screen. The colour and
 * icon helpers at the top serve both the cards and the editor.
 */
#include "ui/communities/teams/community_teams_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/communities/listings/server_post_rules.h"
#include "ui/foundation/busy_step.h"

#include <QJSValue>

#include <algorithm>
#include <cmath>

namespace qv::communities {

using qv::models::field;
using qv::models::textOf;

namespace {

// `value` is the key stored in a team, `label` the French text to translate, and `icon` the name
// of the picture drawn. The first two can differ from the last: "star" draws "sparkles".
struct IconChoice
{
    const char* value;
    const char* label;
    const char* icon;
};

// The order counts: `iconChoices` lists the entries this way and `iconIndex` returns a place in
// the same order.
constexpr IconChoice iconTable[] = {
    {"star", QV_AS_WRITTEN("Étoile"), "sparkles"}, {"sun", QV_AS_WRITTEN("Soleil"), "sun"},
    {"bolt", QV_AS_WRITTEN("Éclair"), "bolt"},     {"shield", QV_AS_WRITTEN("Bouclier"), "shield"},
    {"rocket", QV_AS_WRITTEN("Fusée"), "rocket"},  {"heart", QV_AS_WRITTEN("Cœur"), "heart"},
};

// `id` is what gets sent when joining; `label` is only shown.
struct Answer
{
    const char* id;
    const char* label;
};

struct Question
{
    const char* text;
    Answer answers[3];
};

// The size is tied to `_answers[3]` and to the 3 written in `choose` and `canSubmit`; another
// question means changing them together. The ids are plain ASCII and read as Latin-1, while the
// labels carry accents and are read as UTF-8.
constexpr Question quiz[] = {
    {QV_AS_WRITTEN("Face à une nouveauté, vous préférez…"),
     {{"discover", QV_AS_WRITTEN("Explorer et comprendre")},
      {"create", QV_AS_WRITTEN("Imaginer une approche")},
      {"build", QV_AS_WRITTEN("Construire une solution")}}},
    {QV_AS_WRITTEN("Votre énergie aide surtout à…"),
     {{"spark", QV_AS_WRITTEN("Lancer les échanges")},
      {"vision", QV_AS_WRITTEN("Donner une direction créative")},
      {"craft", QV_AS_WRITTEN("Faire avancer le projet")}}},
    {QV_AS_WRITTEN("Le résultat qui vous ressemble est…"),
     {{"explore", QV_AS_WRITTEN("Une nouvelle piste")},
      {"imagine", QV_AS_WRITTEN("Une idée marquante")},
      {"deliver", QV_AS_WRITTEN("Un résultat concret")}}},
};

QString countText(const Json& team, const char* key)
{
    return QString::number(qvInt(field(team, key)));
}

// Keeps "absent" apart from "empty": an empty string is returned as a value, so a caller's
// `value_or` default applies only when the key holds no text.
std::optional<QString> textOrNone(const Json& map, const char* key)
{
    const Json& value = field(map, key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

// Digits are read as one number of which the low 24 bits are kept. "#7e8ee7" gives that colour,
// "FF7e8ee7" gives the same because the leading FF is masked off, and "#abc" gives #000abc, not
// the doubled short form of CSS. Blanks are not removed here, so a text with a leading space gets
// the fallback; the editor trims before calling.
QColor teamColor(const QString& text)
{
    static const QColor fallback = QColor::fromRgba(0xFFAAB7FF);
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    // Hexadecimal digits only, as many as a 64-bit number holds: no sign, blank or "0x".
    static const QRegularExpression hexDigits = qv::wholeRegex(QStringLiteral("[0-9A-Fa-f]{1,16}"));
    if (!qv::wholeMatch(hexDigits, digits))
        return fallback;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok)
        return fallback;
    return QColor::fromRgba(0xFF000000u | static_cast<QRgb>(value & 0xFFFFFFu));
}

// Each channel is padded to two digits, so 126, 142, 231 gives "#7E8EE7" and a channel of 5 gives
// "05". Alpha is left out.
QString teamColorCode(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// A code that does not read starts from the fallback colour: "zz" with channel 0 and value 300
// gives #FFB7FF, the value being clamped to 255. A channel other than 0, 1 or 2 returns the colour
// unchanged.
QColor teamColorWithChannel(const QString& code, int channel, int value)
{
    QColor color = teamColor(code.trimmed());
    value = std::clamp(value, 0, 255);
    if (channel == 0)
        color.setRed(value);
    else if (channel == 1)
        color.setGreen(value);
    else if (channel == 2)
        color.setBlue(value);
    return color;
}

QString teamIconName(const Json& key)
{
    // A key that is not text becomes empty, matches no entry and ends at the default icon.
    const QString value = key.is_string() ? QString::fromStdString(key.get<std::string>()) : QString();
    for (const IconChoice& choice : iconTable) {
        if (value == QLatin1String(choice.value))
            return QString::fromLatin1(choice.icon);
    }
    return QStringLiteral("sparkles");
}

std::vector<Json> communityTeamEntries(const Json& state)
{
    return qv::models::mapList(field(state, "teams"));
}

std::optional<Json> mostActiveTeam(const std::vector<Json>& teams)
{
    std::optional<Json> best;
    for (const Json& team : teams) {
        // The strict comparison keeps the earlier team on a tie: with 4, 9 and 9 active members
        // the second team wins.
        if (!best || qvInt(field(team, "active_members")) > qvInt(field(*best, "active_members")))
            best = team;
    }
    return best;
}

// --- the teams' cards ------------------------------------------------------------------------------------

CommunityTeamListModel::CommunityTeamListModel(QObject* parent)
    : KeyedListModel({"teamId", "entry", "name", "description", "color", "icon", "logo", "own", "counts", "activity"}, parent)
{
}

void CommunityTeamListModel::show(const Json& state, const CommunityPageAccess& access)
{
    // Absent when the member has no team, in which case no card is marked as own.
    const std::optional<QString> mine = textOrNone(state, "my_team");
    std::vector<Row> rows;
    int index = 0;
    for (const Json& team : communityTeamEntries(state)) {
        const QString id = textOf(team, "id");
        // Two defaults meet here: a team without a colour text gets #7e8ee7, while one whose text
        // does not read gets the fallback of `teamColor`, #aab7ff.
        const std::optional<QString> color = textOrNone(team, "color");
        const QString logoPath = textOf(team, "icon_path");
        // The values must stand in the order of the role names given in the constructor, since
        // they are matched by place. The "own" mark also asks that the team really has a text id,
        // so a team without one is not taken for the member's.
        QList<QVariant> values{
            id,
            jsonToVariant(team),
            textOrNone(team, "name").value_or(QStringLiteral(QV_AS_WRITTEN("Équipe"))),
            textOf(team, "description"),
            teamColor(color.value_or(QStringLiteral("#7e8ee7"))),
            teamIconName(field(team, "icon")),
            logoPath.isEmpty() || !access.mediaAddress ? QString() : access.mediaAddress(logoPath),
            mine.has_value() && *mine == id && textOrNone(team, "id").has_value(),
            countText(team, "members") + QStringLiteral(QV_AS_WRITTEN(" membres · ")) + countText(team, "messages") +
                QStringLiteral(QV_AS_WRITTEN(" messages")),
            countText(team, "active_members") + QStringLiteral(QV_AS_WRITTEN(" membres actifs (30 j)")),
        };
        // Keyed by place and id: two teams sent with one id still show as two cards.
        rows.push_back({QStringLiteral("%1:%2").arg(index++).arg(id), std::move(values)});
    }
    applyRows(std::move(rows));
}

// --- panel -----------------------------------------------------------------------------------------------

CommunityTeamsModel::CommunityTeamsModel(QObject* parent) : CommunityTeamsModel(CommunityPageAccess::defaultAccess(), parent) {}

// `_access` is kept as a reference, so the object passed in must outlive this model. The list
// model is a child and is deleted with it.
CommunityTeamsModel::CommunityTeamsModel(const CommunityPageAccess& access, QObject* parent)
    : QObject(parent), _access(access), _teams(new CommunityTeamListModel(this))
{
    if (_access.watch)
        _access.watch(this, [this] { reload(); });
    // The first fill does not wait for a change to be reported.
    reload();
}

Json CommunityTeamsModel::state() const
{
    // Without a source the state is an empty map, which reads as no teams and no "my_team".
    return _access.communityTeams ? _access.communityTeams() : Json::object();
}

void CommunityTeamsModel::reload()
{
    // Before the teams are available the panel is only the notice.
    _teams->show(available() ? state() : Json::object(), _access);
    // Emitted after the rows are replaced, so a listener that looks at the list finds the new
    // cards.
    emit changed();
}

bool CommunityTeamsModel::available() const
{
    return exactlyTrue(state(), "available");
}

bool CommunityTeamsModel::canManage() const
{
    return exactlyTrue(state(), "can_manage");
}

bool CommunityTeamsModel::hasTeam() const
{
    // Any text counts, even an empty one; null or a missing key means no team.
    return field(state(), "my_team").is_string();
}

QString CommunityTeamsModel::mostActiveLine() const
{
    const std::optional<Json> best = mostActiveTeam(communityTeamEntries(state()));
    if (!best)
        return {};
    return QStringLiteral(QV_AS_WRITTEN("Équipe la plus active : ")) + textOf(*best, "name") + QStringLiteral(" · ") +
           countText(*best, "active_members") + QStringLiteral(QV_AS_WRITTEN(" membres actifs."));
}

void CommunityTeamsModel::leave()
{
    startDetached(leaving());
}

void CommunityTeamsModel::deleteTeam(const QString& teamId)
{
    startDetached(deleting(teamId));
}

// Success emits nothing here: the panel follows the state through `reload`. An API refusal becomes
// a notice, and other exceptions pass through to whoever awaits the task.
QCoro::Task<void> CommunityTeamsModel::leaving()
{
    if (!_access.leaveCommunityTeam)
        co_return;
    StaleGuard guard(this);
    try {
        co_await _access.leaveCommunityTeam();
    } catch (const QvApiException& error) {
        // Asked before touching the model, which may have gone during the wait.
        if (guard.stillCurrent())
            emit notice(error.message());
    }
}

// The id is taken by value, so it lives in the coroutine for as long as the request runs.
QCoro::Task<void> CommunityTeamsModel::deleting(QString teamId)
{
    if (!_access.deleteCommunityTeam)
        co_return;
    StaleGuard guard(this);
    try {
        co_await _access.deleteCommunityTeam(teamId);
    } catch (const QvApiException& error) {
        if (guard.stillCurrent())
            emit notice(error.message());
    }
}

// --- editor ----------------------------------------------------------------------------------------------

CommunityTeamEditorModel::CommunityTeamEditorModel(QObject* parent)
    : CommunityTeamEditorModel(CommunityPageAccess::defaultAccess(), parent)
{
}

CommunityTeamEditorModel::CommunityTeamEditorModel(const CommunityPageAccess& access, QObject* parent)
    : QObject(parent), _access(access)
{
}

void CommunityTeamEditorModel::start(const QVariant& given)
{
    // A map handed from QML may still be a script value.
    const QVariant team = given.canConvert<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
    // Whatever is not a map once unwrapped, null included, starts the editor on a new team.
    if (team.typeId() == QMetaType::QVariantMap)
        startWith(variantToJson(team));
    else
        startWith(std::nullopt);
}

void CommunityTeamEditorModel::startWith(std::optional<Json> team)
{
    // Only the first start counts; a later one would overwrite what the user has already changed.
    if (_started)
        return;
    _started = true;
    // A value that is present but not a map becomes an empty map, so `isNew` stays false and the
    // fields start from their defaults.
    if (team && !team->is_object())
        team = Json::object();
    _team = std::move(team);
    // A new team skips this and keeps the field defaults from the class: #7e8ee7, "star" and no
    // logo.
    if (_team) {
        _colorText = textOrNone(*_team, "color").value_or(QStringLiteral("#7e8ee7"));
        // An unknown key is kept as it is. `iconIndex` then gives -1, and saving sends the same
        // key back unless another icon is chosen.
        _icon = textOrNone(*_team, "icon").value_or(QStringLiteral("star"));
        _iconPath = textOf(*_team, "icon_path");
    }
    emit changed();
}

QVariantMap CommunityTeamEditorModel::initialTexts() const
{
    const Json team = _team.value_or(Json::object());
    return {{QStringLiteral("id"), textOf(team, "id")},
            {QStringLiteral("name"), textOf(team, "name")},
            {QStringLiteral("description"), textOf(team, "description")}};
}

// The text is stored exactly as typed, so a half-written code is not rewritten under the cursor;
// reading and saving trim it. The equality test also stops a field bound both ways from signalling
// in circles.
void CommunityTeamEditorModel::setColorText(const QString& text)
{
    if (_colorText == text)
        return;
    _colorText = text;
    emit changed();
}

// Turns the text into a full code again. From "#7E8EE7", channel 0 moved to 127.5 rounds to 128,
// hexadecimal 80, and the text becomes "#808EE7". If the text did not read, the other two channels
// come from the fallback colour.
void CommunityTeamEditorModel::setChannel(int channel, double value)
{
    const QColor color = teamColorWithChannel(_colorText, channel, static_cast<int>(std::lround(value)));
    setColorText(teamColorCode(color));
}

QVariantList CommunityTeamEditorModel::iconChoices() const
{
    QVariantList items;
    for (const IconChoice& choice : iconTable)
        items.append(QVariantMap{{QStringLiteral("value"), QString::fromLatin1(choice.value)},
                                 {QStringLiteral("label"), QString::fromUtf8(choice.label)}});
    return items;
}

int CommunityTeamEditorModel::iconIndex() const
{
    int index = 0;
    for (const IconChoice& choice : iconTable) {
        if (_icon == QLatin1String(choice.value))
            return index;
        ++index;
    }
    // No entry matches, so no choice is marked as selected.
    return -1;
}

QString CommunityTeamEditorModel::iconImage() const
{
    return _iconPath.isEmpty() || !_access.mediaAddress ? QString() : _access.mediaAddress(_iconPath);
}

void CommunityTeamEditorModel::chooseIcon(const QString& icon)
{
    // An empty choice goes back to the default, so the saved key is never empty through this path.
    _icon = icon.isEmpty() ? QStringLiteral("star") : icon;
    emit changed();
}

void CommunityTeamEditorModel::removeLogo()
{
    // Refused while an upload or a save runs, so the path does not change under it. The removal
    // itself reaches the server with the next save, as an empty "icon_path".
    if (_busy || _iconPath.isEmpty())
        return;
    _iconPath.clear();
    emit changed();
}

void CommunityTeamEditorModel::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    emit changed();
}

void CommunityTeamEditorModel::pickIcon()
{
    if (!_busy)
        startDetached(picking());
}

QCoro::Task<void> CommunityTeamEditorModel::picking()
{
    // Checked again although `pickIcon` did so, because this coroutine is public and can be
    // started directly.
    if (_busy || !_access.pickImage || !_access.uploadCommunityTeamIcon)
        co_return;
    StaleGuard guard(this);
    // Adds a condition to the guard: once `dismiss` has cleared `_open`, the results that follow
    // are dropped.
    guard.require([this] { return _open; });
    QCoro::Task<std::optional<QString>> choosing = _access.pickImage();
    const std::optional<QString> path = co_await choosing;
    // The editor stays usable while the picker is open, so a save may have started meanwhile; the
    // chosen file is then dropped rather than uploaded beside it. An empty `path` means no file
    // was chosen.
    if (!guard.stillCurrent() || !path || _busy)
        co_return;
    QCoro::Task<void> uploading = busyStep(guard, [this, guard, file = *path]() -> QCoro::Task<void> {
        QCoro::Task<QString> sending = _access.uploadCommunityTeamIcon(file);
        const QString url = co_await sending;
        if (guard.stillCurrent()) {
            // Changes the editor alone; the team gets the new logo when it is saved.
            _iconPath = url;
            emit changed();
        }
    });
    co_await uploading;
}

void CommunityTeamEditorModel::save(const QVariantMap& texts)
{
    startDetached(saving(texts));
}

// Sends the whole team, not just the changed fields: the three texts come from the caller and the
// rest from the editor. The texts and the colour are trimmed, and the colour goes out as typed
// without passing through `teamColor`.
QCoro::Task<void> CommunityTeamEditorModel::saving(QVariantMap texts)
{
    if (_busy || !_access.saveCommunityTeam)
        co_return;
    Json team = Json::object();
    // An existing team keeps its identifier whatever the locked field holds.
    const QString id = (_team ? textOf(*_team, "id") : texts.value(QStringLiteral("id")).toString()).trimmed();
    team["team_id"] = id.toStdString();
    team["name"] = texts.value(QStringLiteral("name")).toString().trimmed().toStdString();
    team["description"] = texts.value(QStringLiteral("description")).toString().trimmed().toStdString();
    team["color"] = _colorText.trimmed().toStdString();
    team["icon"] = _icon.toStdString();
    team["icon_path"] = _iconPath.toStdString();
    StaleGuard guard(this);
    guard.require([this] { return _open; });
    QCoro::Task<void> sending = busyStep(guard, [this, guard, team]() -> QCoro::Task<void> {
        co_await _access.saveCommunityTeam(team);
        // Reached only if the save did not throw, so after a refusal the editor stays open with
        // its contents.
        if (guard.stillCurrent())
            emit closeRequested();
    });
    co_await sending;
}

// Not a coroutine itself: it passes on the task of `runBusyStep`, wired to this editor's flag and
// notice. The steps are lambdas that suspend, and their captures live in the function object, not
// in the coroutine, so `step` has to stay alive until its task ends.
QCoro::Task<void> CommunityTeamEditorModel::busyStep(StaleGuard guard, std::function<QCoro::Task<void>()> step)
{
    return runBusyStep(std::move(guard), [this](bool busy) { setBusy(busy); }, [this](QString text) { emit notice(text); },
                       std::move(step));
}

// --- quiz ------------------------------------------------------------------------------------------------

CommunityTeamQuizModel::CommunityTeamQuizModel(QObject* parent) : CommunityTeamQuizModel(CommunityPageAccess::defaultAccess(), parent) {}

CommunityTeamQuizModel::CommunityTeamQuizModel(const CommunityPageAccess& access, QObject* parent)
    : QObject(parent), _access(access)
{
}

// The shown number starts at 1, whereas `choose` counts from 0: question number 2 is answered with
// `choose(1, ...)`.
QVariantList CommunityTeamQuizModel::questions() const
{
    QVariantList items;
    int number = 1;
    for (const Question& question : quiz) {
        QVariantList answers;
        for (const Answer& answer : question.answers)
            answers.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(answer.id)},
                                       {QStringLiteral("label"), QString::fromUtf8(answer.label)}});
        items.append(QVariantMap{{QStringLiteral("number"), number++},
                                 {QStringLiteral("text"), QString::fromUtf8(question.text)},
                                 {QStringLiteral("answers"), answers}});
    }
    return items;
}

QStringList CommunityTeamQuizModel::answers() const
{
    QStringList chosen;
    // An unanswered question leaves an empty string in its place, so the list has three entries
    // and each answer stays at its question's position.
    for (const std::optional<QString>& answer : _answers)
        chosen << answer.value_or(QString());
    return chosen;
}

int CommunityTeamQuizModel::answered() const
{
    int count = 0;
    for (const std::optional<QString>& answer : _answers)
        count += answer.has_value() ? 1 : 0;
    return count;
}

// An id is accepted only among the answers of its own question: `choose(1, "spark")` is stored,
// while `choose(1, "discover")` changes nothing and emits nothing. Choosing again replaces the
// earlier answer.
void CommunityTeamQuizModel::choose(int question, const QString& answerId)
{
    if (question < 0 || question >= 3)
        return;
    for (const Answer& answer : quiz[question].answers) {
        if (answerId == QLatin1String(answer.id)) {
            _answers[question] = answerId;
            emit changed();
            return;
        }
    }
}

void CommunityTeamQuizModel::submit()
{
    startDetached(submitting());
}

QCoro::Task<void> CommunityTeamQuizModel::submitting()
{
    // `canSubmit` covers both rules, no request running and three answers given, whatever state
    // the button was in.
    if (!canSubmit() || !_access.joinCommunityTeam)
        co_return;
    // Copied before the request, since `choose` still works while it runs and must not alter what
    // is sent.
    const QStringList chosen = answers();
    StaleGuard guard(this);
    guard.require([this] { return _open; });
    // `canSubmit` depends on the flag too, so `changed` makes the view read both again.
    const auto setBusy = [this](bool busy) {
        _busy = busy;
        emit changed();
    };
    QCoro::Task<void> joining = runBusyStep(guard, setBusy, [this](QString text) { emit notice(text); },
                                            [this, guard, chosen]() -> QCoro::Task<void> {
                                                co_await _access.joinCommunityTeam(chosen);
                                                // A refusal throws past this line, leaving the quiz
                                                // open with its answers for another try.
                                                if (guard.stillCurrent())
                                                    emit closeRequested();
                                            });
    co_await joining;
}

} // namespace qv::communities
