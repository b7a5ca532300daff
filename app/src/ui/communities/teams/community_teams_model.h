#pragma once
// The community teams: the panel of the community page (QML `CommunityTeamsState`), the team editor
// (`CommunityTeamEditorState`) and the three-question quiz that assigns the member a team
// (`CommunityTeamQuizState`). Every change is one action whose reply replaces the whole team state.
#include "core/stale_guard.h"
#include "state/list_models/keyed_list_model.h"
#include "ui/communities/listings/community_page_access.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qv::communities {

// A team colour as typed: the first "#" removed, the rest read as hexadecimal, made opaque; #aab7ff when it
// does not read.
QColor teamColor(const QString& text);
// "#" and six upper-case hexadecimal digits.
QString teamColorCode(const QColor& color);
// The colour of `code` with one channel (0 red, 1 green, 2 blue) set to `value`.
QColor teamColorWithChannel(const QString& code, int channel, int value);
// The icon's name for a team's icon key ("sparkles" for "star", none or anything unknown).
QString teamIconName(const Json& key);
// The first team with the greatest "active_members"; none for no team.
std::optional<Json> mostActiveTeam(const std::vector<Json>& teams);
// The teams of a state: its map elements, in order.
std::vector<Json> communityTeamEntries(const Json& state);

class CommunityTeamListModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit CommunityTeamListModel(QObject* parent = nullptr);
    void show(const Json& state, const CommunityPageAccess& access);
};

class CommunityTeamsModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityTeamsState)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
    Q_PROPERTY(bool hasTeam READ hasTeam NOTIFY changed)
    Q_PROPERTY(QObject* teams READ teams CONSTANT)
    // "Équipe la plus active : …", empty without a team.
    Q_PROPERTY(QString mostActiveLine READ mostActiveLine NOTIFY changed)

public:
    explicit CommunityTeamsModel(QObject* parent = nullptr);
    CommunityTeamsModel(const CommunityPageAccess& access, QObject* parent);

    bool available() const;
    bool canManage() const;
    bool hasTeam() const;
    CommunityTeamListModel* teams() const { return _teams; }
    QString mostActiveLine() const;

    Q_INVOKABLE void leave();
    Q_INVOKABLE void deleteTeam(const QString& teamId);
    QCoro::Task<void> leaving();
    QCoro::Task<void> deleting(QString teamId);

signals:
    void changed();
    void notice(const QString& text);

private:
    Json state() const;
    void reload();

    const CommunityPageAccess& _access;
    CommunityTeamListModel* _teams;
};

class CommunityTeamEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityTeamEditorState)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    // The fields as they start: {id, name, description}.
    Q_PROPERTY(QVariantMap initialTexts READ initialTexts NOTIFY changed)
    // The colour code as typed; the swatch and the three channels follow it.
    Q_PROPERTY(QString colorText READ colorText WRITE setColorText NOTIFY changed)
    Q_PROPERTY(QColor selectedColor READ selectedColor NOTIFY changed)
    Q_PROPERTY(int red READ red NOTIFY changed)
    Q_PROPERTY(int green READ green NOTIFY changed)
    Q_PROPERTY(int blue READ blue NOTIFY changed)
    // [{value, label}] (labels are French keys) and the chosen icon's place.
    Q_PROPERTY(QVariantList iconChoices READ iconChoices CONSTANT)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(int iconIndex READ iconIndex NOTIFY changed)
    Q_PROPERTY(QString iconPath READ iconPath NOTIFY changed)
    Q_PROPERTY(QString iconImage READ iconImage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit CommunityTeamEditorModel(QObject* parent = nullptr);
    CommunityTeamEditorModel(const CommunityPageAccess& access, QObject* parent);

    Q_INVOKABLE void start(const QVariant& team);
    void startWith(std::optional<Json> team);

    bool isNew() const { return !_team.has_value(); }
    QVariantMap initialTexts() const;
    QString colorText() const { return _colorText; }
    void setColorText(const QString& text);
    QColor selectedColor() const { return teamColor(_colorText.trimmed()); }
    int red() const { return selectedColor().red(); }
    int green() const { return selectedColor().green(); }
    int blue() const { return selectedColor().blue(); }
    QVariantList iconChoices() const;
    QString icon() const { return _icon; }
    int iconIndex() const;
    QString iconPath() const { return _iconPath; }
    QString iconImage() const;
    bool busy() const { return _busy; }

    // A slider moved: 0 red, 1 green, 2 blue; the value is rounded to the nearest whole number.
    Q_INVOKABLE void setChannel(int channel, double value);
    Q_INVOKABLE void chooseIcon(const QString& icon);
    Q_INVOKABLE void removeLogo();
    Q_INVOKABLE void pickIcon();
    // The fields' texts: {id, name, description}.
    Q_INVOKABLE void save(const QVariantMap& texts);
    Q_INVOKABLE void dismiss() { _open = false; }
    QCoro::Task<void> picking();
    QCoro::Task<void> saving(QVariantMap texts);

signals:
    void changed();
    void notice(const QString& text);
    void closeRequested();

private:
    void setBusy(bool busy);
    // One upload or save under the busy flag, its refusal shown as the notice (see runBusyStep).
    QCoro::Task<void> busyStep(StaleGuard guard, std::function<QCoro::Task<void>()> step);

    const CommunityPageAccess& _access;
    bool _started = false;
    bool _open = true;
    std::optional<Json> _team;
    QString _colorText = QStringLiteral("#7e8ee7");
    QString _icon = QStringLiteral("star");
    QString _iconPath;
    bool _busy = false;
};

class CommunityTeamQuizModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityTeamQuizState)
    // [{number, text, answers: [{id, label}]}]; texts are French keys.
    Q_PROPERTY(QVariantList questions READ questions CONSTANT)
    // The chosen answer id per question, "" for none.
    Q_PROPERTY(QStringList answers READ answers NOTIFY changed)
    Q_PROPERTY(int answered READ answered NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit CommunityTeamQuizModel(QObject* parent = nullptr);
    CommunityTeamQuizModel(const CommunityPageAccess& access, QObject* parent);

    QVariantList questions() const;
    QStringList answers() const;
    int answered() const;
    bool canSubmit() const { return !_busy && answered() == 3; }
    bool busy() const { return _busy; }

    Q_INVOKABLE void choose(int question, const QString& answerId);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void dismiss() { _open = false; }
    QCoro::Task<void> submitting();

signals:
    void changed();
    void notice(const QString& text);
    void closeRequested();

private:
    const CommunityPageAccess& _access;
    std::optional<QString> _answers[3];
    bool _busy = false;
    bool _open = true;
};

} // namespace qv::communities
