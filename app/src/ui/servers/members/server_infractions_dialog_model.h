#pragma once
// The infraction record of a server: one member's entries (with the warning field when the viewer may
// manage that record) or every member's, newest first, older pages appended under the shown ones.
#include "state/list_models/keyed_list_model.h"
#include "ui/servers/members/server_moderation_dialog.h"

#include <vector>

// One card per entry: entryId, heading (kind · member), reason, reasonMissing, byline (actor · date), removable.
class ServerInfractionRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ServerInfractionRowsModel(QObject* parent = nullptr);
    void show(const std::vector<qv::Json>& records, const std::function<bool(const qv::Json&)>& removable);
};

class ServerInfractionsDialogModel : public ServerModerationDialog
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool mayView READ mayView CONSTANT)
    Q_PROPERTY(bool mayManage READ mayManage CONSTANT)
    Q_PROPERTY(QString warningReason READ warningReason WRITE setWarningReason NOTIFY changed)
    Q_PROPERTY(QObject* records READ records CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool acting READ acting NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // "Aucune infraction dans ce serveur." is shown.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    // `member` null: the whole server's record.
    ServerInfractionsDialogModel(std::shared_ptr<const ServerModerationAccess> access, qv::Json server, qv::Json member,
                                 QObject* parent = nullptr);

    static QString kindLabel(const qv::Json& kind);

    QString title() const;
    bool mayView() const;
    bool mayManage() const;
    QString warningReason() const { return _warningReason; }
    void setWarningReason(const QString& text);
    ServerInfractionRowsModel* records() { return &_rows; }
    const std::vector<qv::Json>& entries() const { return _records; }
    bool loading() const { return _loading; }
    bool acting() const { return _acting; }
    bool hasMore() const { return _hasMore; }
    QString errorText() const { return _errorText; }
    bool empty() const { return _records.empty() && !_loading && _errorText.isEmpty(); }

    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void addWarning();
    // Asks first; removes on consent.
    Q_INVOKABLE void remove(qint64 infractionId);

    QCoro::Task<void> load(bool previous = false);

private:
    bool removable(const qv::Json& entry) const;
    qint64 userId() const;
    QCoro::Task<void> act(QString action, qv::Json fields);
    void rebuild();

    qv::Json _server;
    qv::Json _member;
    QString _warningReason;
    std::vector<qv::Json> _records;
    ServerInfractionRowsModel _rows;
    bool _loading = false;
    bool _acting = false;
    bool _hasMore = false;
    QString _errorText;
};
