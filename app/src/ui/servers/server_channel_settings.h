#pragma once
// Two blocks of a server's settings that the server settings workspace hosts: the channels section ("Salons et
// catégories": the categories, text and voice channels as cards with their creation, edit, permissions and
// deletion buttons) and the channel-list colours ("Apparence des salons"). Each shows the server entry it is
// given, looked up again in the controller's list at every refresh.
#include "ui/servers/server_workspace_models.h"

#include "models/theme_documents.h"
#include "state/list_models/theme_field_rows_model.h"

#include <QVariantMap>

#include <optional>

// The channels section.
class ServerChannelsWorkspaceModel : public ServerScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    // Maps in order ("category", "text", "voice"): group, heading, createLabel, canCreate, items (maps: key,
    // id, name, category (channels only), canManage).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The deletion question while it is asked: title and text; empty otherwise.
    Q_PROPERTY(QVariantMap question READ question NOTIFY changed)

public:
    // The headings and labels follow the interface language.
    explicit ServerChannelsWorkspaceModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr);
    // The entry the settings workspace shows; the section follows the controller's copy of that server.
    void setServer(const qv::Json& server);
    Q_INVOKABLE void setServerEntry(const QVariantMap& server);
    void refresh() override;

    QVariantList groups() const { return _groups; }
    bool busy() const { return _busy; }
    QVariantMap question() const { return _question; }

    Q_INVOKABLE void create(const QString& group);
    Q_INVOKABLE void edit(const QString& group, qint64 id);
    Q_INVOKABLE void permissions(const QString& group, qint64 id);
    // Asks first; `answer` runs the deletion on yes, with the item and the right checked again.
    Q_INVOKABLE void askDeletion(const QString& group, qint64 id);
    Q_INVOKABLE void answer(bool yes);

private:
    QCoro::Task<void> remove(QString group, qint64 id, qv::StaleGuard asked);
    // The item of a group in `server` (none when gone) and whether the member may manage it there.
    std::optional<qv::Json> itemOf(const qv::Json& server, const QString& group, qint64 id) const;
    bool mayManage(const qv::Json& server, const QString& group, const qv::Json& item) const;
    qint64 serverId() const;
    qv::Json _given;
    qv::Json _server;
    QVariantList _groups;
    bool _busy = false;
    QVariantMap _question;
    QString _askedGroup;
    qint64 _askedId = 0;
    std::optional<qv::StaleGuard> _askedGuard;
};

// The channel-list colours of one server.
class ServerChannelThemeSettingsModel : public ServerScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // "Couleurs par défaut" is offered while the server has a theme of its own.
    Q_PROPERTY(bool custom READ custom NOTIFY changed)
    // The colour editor while it is open: its five fields, its error line. The fields are rows updated by diff
    // (roles fieldKey, fieldLabel as shown, fieldValue, fieldValid): a keystroke changes that field's value only,
    // and the view keeps the field being typed in.
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QObject* fieldRows READ fieldRows CONSTANT)
    Q_PROPERTY(QString editorError READ editorError NOTIFY changed)

public:
    // The field labels follow the interface language.
    explicit ServerChannelThemeSettingsModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr);
    void setServer(const qv::Json& server);
    Q_INVOKABLE void setServerEntry(const QVariantMap& server);
    void refresh() override {}

    bool busy() const { return _busy; }
    bool custom() const;
    bool editing() const { return _editing; }
    qv::ThemeFieldRowsModel* fieldRows() { return &_fieldRows; }
    QString editorError() const;

    // The default colours: the built-in "midnight" palette as a channel colour map.
    static QvColorMap defaultColors();

    // Opens the editor on the server's colours (the controller's copy of the server first), else the defaults.
    Q_INVOKABLE void edit();
    Q_INVOKABLE void setField(const QString& key, const QString& value);
    Q_INVOKABLE void cancel();
    // Applies the edited colours when they pass the channel-theme rules: saves them.
    Q_INVOKABLE void apply();
    // "Couleurs par défaut".
    Q_INVOKABLE void restoreDefaults();

    QCoro::Task<void> save(std::optional<QvChannelTheme> theme);

private:
    qv::Json _given;
    bool _busy = false;
    std::optional<bool> _custom;
    bool _editing = false;
    QvColorMap _colors;
    qv::ThemeFieldRowsModel _fieldRows;
    void _refreshFieldRows();
};
