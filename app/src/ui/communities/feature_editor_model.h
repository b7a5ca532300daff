#pragma once
// The dialog that edits a member's community features: the entrance sound heard when the member joins a
// voice channel, the member's choice of server tag and a server's own tag. It binds to the member and the session generation of its opening: every request is refused before it
// is sent, and its reply dropped, once either changed, and the dialog goes away at the next change it hears
// of. One guarded operation runs at a time (busy); its failure becomes the error line.
#include "ui/communities/community_access.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>

namespace qv::communities {

// The address an entrance sound is previewed from: its stored path resolved against the server's base, and
// only when that stays on the server's origin under "uploads/voice-entrance/" (no user information, no
// other folder); none otherwise.
std::optional<QUrl> entrancePreviewAddress(const QString& path, const QUrl& base);

class FeatureEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FeatureEditorState)
    // "entrance", or "tag" (a server's tag when `server` is given, else the member's choice).
    Q_PROPERTY(QString feature READ feature WRITE setFeature NOTIFY changed)
    Q_PROPERTY(QVariantMap server READ server WRITE setServer NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString saveText READ saveText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString mediaPath READ mediaPath NOTIFY changed)
    Q_PROPERTY(QString iconButtonText READ iconButtonText NOTIFY changed)
    // The entrance sound: its switch, volume (0 to 100), duration and the texts shown with them.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(QString soundButtonText READ soundButtonText NOTIFY changed)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed)
    Q_PROPERTY(bool allowJoin READ allowJoin WRITE setAllowJoin NOTIFY changed)
    Q_PROPERTY(qint64 selectedServerId READ selectedServerId WRITE setSelectedServerId NOTIFY changed)
    // The member's tag choice: {"text", "value"} rows, "Aucun tag" (0) first.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(int choiceIndex READ choiceIndex NOTIFY changed)

public:
    explicit FeatureEditorModel(QObject* parent = nullptr);
    // With the access of its own (tests); QML's use the default one.
    FeatureEditorModel(CommunityAccess access, QString feature, QVariantMap server, QObject* parent = nullptr);
    ~FeatureEditorModel() override;

    QString feature() const { return _feature; }
    void setFeature(const QString& feature);
    QVariantMap server() const { return _server; }
    void setServer(const QVariantMap& server);
    QString mode() const;
    QString title() const;
    QString saveText() const;
    bool busy() const { return _busy; }
    QString errorText() const { return _error; }
    QString label() const { return _label; }
    void setLabel(const QString& label);
    QString mediaPath() const { return _mediaPath; }
    QString iconButtonText() const;
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    double volume() const { return _volume; }
    void setVolume(double volume);
    qint64 durationMs() const { return _durationMs; }
    QString soundButtonText() const;
    QString volumeText() const;
    bool allowJoin() const { return _allowJoin; }
    void setAllowJoin(bool allow);
    qint64 selectedServerId() const { return _selectedServerId; }
    void setSelectedServerId(qint64 id);
    QVariantList choices() const;
    int choiceIndex() const;

    // Takes the member and session, listens for changes and starts the first load (once).
    Q_INVOKABLE void open();
    Q_INVOKABLE void save();
    Q_INVOKABLE void pick();
    // "Retirer l’icône": nothing is sent until the member saves.
    Q_INVOKABLE void removeIcon();
    // "Retirer le son": no sound, switch off; nothing is sent until the member saves.
    Q_INVOKABLE void removeSound();
    // "Écouter": plays the stored sound once, for its duration.
    Q_INVOKABLE void listen();
    // The dialog is gone: running steps finish without changing anything; the preview stops.
    Q_INVOKABLE void dismiss();

    // True while shown, the same member signed in and the same session.
    bool current() const;

    static const QString accountChangedBefore;
    static const QString accountChangedAfter;
    static constexpr qint64 maxSoundBytes = 2097152;
    static constexpr qint64 maxSoundMs = 7000;
    static constexpr qint64 probeLimitMs = 8000;

signals:
    void changed();
    // A save went through: the dialog closes with true.
    void saved();
    // The account or session changed while shown: the dialog goes without a result.
    void removeRequested();

private:
    QCoro::Task<Json> request(QString action, Json fields);
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> load();
    static void finish(const QPointer<FeatureEditorModel>& self, const std::exception_ptr& failure);
    QCoro::Task<void> saveNow();
    QCoro::Task<void> pickNow();
    QCoro::Task<qint64> probe(QString path);
    QCoro::Task<void> listenNow();
    void releasePreview();
    void fail(std::exception_ptr failure);

    CommunityAccess _access;
    QString _feature = QStringLiteral("tag");
    QVariantMap _server;
    bool _opened = false;
    bool _shown = true;
    CommunityAccountPin _account;
    bool _busy = true;
    QString _error;
    QString _label;
    QString _mediaPath;
    bool _allowJoin = false;
    qint64 _selectedServerId = 0;
    std::vector<Json> _tags;
    qint64 _durationMs = 0;
    double _volume = 70;
    bool _enabled = false;
    qv::media::AudioPlayerPtr _preview;
    std::unique_ptr<qv::Timer> _stopTimer;
};

} // namespace qv::communities
