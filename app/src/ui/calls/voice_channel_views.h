#pragma once
// The voice channel row and the voice channel dialog: what a row shows for a channel entry, and the
// dialog's form state with its save.
#include "core/clock.h"
#include "core/json.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qv::calls {

// {id, title, mark, icon, warning, joined, secondLine, secondLineTranslated, inactiveLine, members: [{name,
//  color, avatar, initials, badges}], overflow, counter, canManage, serverChannel, pointerMenu}
QVariantMap voiceTileView(const qv::Json& channel, bool voiceMode, const std::optional<qv::Json>& activeCall,
                          const std::function<QString(const QString&)>& image);

} // namespace qv::calls

// What the dialog sends: create (name, access mode, member ids, limit, official) or update (id, access
// mode, member ids, limit, name); both fail with QvApiException.
struct VoiceChannelDialogServer
{
    std::function<QCoro::Task<void>(QString, QString, QList<qint64>, qint64, bool)> create;
    std::function<QCoro::Task<void>(qint64, QString, QList<qint64>, qint64, QString)> update;
};

class VoiceChannelDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the call screens.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString memberLimit READ memberLimit WRITE setMemberLimit NOTIFY changed)
    Q_PROPERTY(bool privateChannel READ privateChannel WRITE setPrivateChannel NOTIFY changed)
    Q_PROPERTY(bool official READ official CONSTANT)
    Q_PROPERTY(bool showLimit READ showLimit NOTIFY changed)
    Q_PROPERTY(bool showMembers READ showMembers NOTIFY changed)
    Q_PROPERTY(QVariantList memberRows READ memberRows NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool noticeTranslated READ noticeTranslated NOTIFY changed)

public:
    static constexpr qint64 noticeMs = 4000;
    static constexpr int nameLimit = 40;

    // `entry`: the channel to edit, none to create; `directory`: entries with "id" and "username";
    // `ownId`: the signed-in member, never listed.
    VoiceChannelDialogModel(VoiceChannelDialogServer server, std::optional<qv::Json> entry, bool official,
                            std::vector<qv::Json> directory, std::optional<qint64> ownId, qv::Clock& clock,
                            QObject* parent = nullptr);
    ~VoiceChannelDialogModel() override;

    QString title() const;
    QString name() const { return _name; }
    void setName(const QString& name);
    QString memberLimit() const { return _memberLimit; }
    void setMemberLimit(const QString& limit);
    bool privateChannel() const { return _private; }
    void setPrivateChannel(bool value);
    bool official() const { return _official; }
    bool showLimit() const { return !_official && !_private; }
    bool showMembers() const { return !_official && _private; }
    QVariantList memberRows() const;
    bool saving() const { return _saving; }
    QString confirmLabel() const;
    QString notice() const { return _notice; }
    bool noticeTranslated() const { return _noticeTranslated; }
    const std::vector<qint64>& members() const { return _members; }

    Q_INVOKABLE void toggleMember(qint64 id, bool checked);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> saveChannel();

signals:
    void changed();
    // Saved, or cancelled: the dialog closes.
    void closed();

private:
    void _showNotice(const QString& text, bool translated);

    VoiceChannelDialogServer _server;
    std::optional<qv::Json> _entry;
    bool _official = false;
    std::vector<qv::Json> _directory;
    std::optional<qint64> _ownId;
    std::unique_ptr<qv::Timer> _noticeTimer;
    QString _name;
    QString _memberLimit;
    bool _private = false;
    std::vector<qint64> _members;
    bool _saving = false;
    bool _open = true;
    QString _notice;
    bool _noticeTranslated = false;
};
