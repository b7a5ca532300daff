#pragma once
// The artwork dialog of one application of this PC: search the server's game catalogue and pick a game, or
// upload an icon and a banner of one's own, check the result in the preview card, and tie the application
// to it (the tie stays on this PC, in the game-activity service); or return the application to automatic
// detection. The dialog belongs to the account of its opening: once the service moves to another owner it
// freezes, empties what it shows and asks to be closed, and no reply that arrives later changes anything.
#include "models/game_activity_artwork.h"
#include "services/game_activity/game_activity_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GameArtworkClient;

namespace qv::settings {

class GameArtworkDialogModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString applicationName READ applicationName CONSTANT)
    Q_PROPERTY(QString executable READ executable CONSTANT)
    // The fields' first texts: the association's name, else the application's.
    Q_PROPERTY(QString initialText READ initialText CONSTANT)
    // [{name, artworkKey}] of the last search.
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    // [{artworkKey, name}] of the member's own uploads; `name` is empty when the upload has no game name.
    Q_PROPERTY(QVariantList customArtworks READ customArtworks NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    // The preview card's name and artwork (the artwork's JSON text; empty without a selection).
    Q_PROPERTY(QString previewName READ previewName NOTIFY changed)
    Q_PROPERTY(QString previewArtwork READ previewArtwork NOTIFY changed)
    Q_PROPERTY(bool iconReady READ iconReady NOTIFY changed)
    Q_PROPERTY(bool bannerReady READ bannerReady NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool stale READ stale NOTIFY changed)
    // A search delivered nothing: "Aucun jeu trouvé. Essayez un autre titre.".
    Q_PROPERTY(bool noResults READ noResults NOTIFY changed)
    // The error line (a French key or a server's message); empty when none.
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    static constexpr qint64 maxImageBytes = 3145728;
    static const QString loadFailed;
    static const QString imageTooLarge;
    static const QString accountChanged;

    // The local image the member picks (an image filter); none when cancelled.
    using PickImage = std::function<QCoro::Task<std::optional<QString>>()>;

    // Takes the service's owner and its account-bound client now; a refused client (no member signed in, the
    // service stopped or bound to another account) leaves the dialog frozen with the service's message.
    GameArtworkDialogModel(GameActivityService* service, GameApplication application, PickImage pickImage = {},
                           QObject* parent = nullptr);
    ~GameArtworkDialogModel() override;

    QString applicationName() const { return _application.name; }
    QString executable() const { return _application.executable; }
    QString initialText() const { return _initialText; }
    QVariantList results() const;
    QVariantList customArtworks() const;
    bool hasSelection() const { return _selected.has_value(); }
    QString previewName() const;
    QString previewArtwork() const;
    bool iconReady() const { return _iconFile.has_value(); }
    bool bannerReady() const { return _bannerFile.has_value(); }
    bool busy() const { return _busy; }
    bool stale() const { return _stale; }
    bool noResults() const { return _searched && _results.empty(); }
    QString error() const { return _error.value_or(QString()); }

    // After the first frame: the member's uploads, then the artwork of the present association.
    Q_INVOKABLE void load();
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void setTitle(const QString& text) { _title = text; }
    Q_INVOKABLE void search();
    Q_INVOKABLE void select(const QString& artworkKey);
    Q_INVOKABLE void selectCustom(const QString& artworkKey);
    Q_INVOKABLE void pickIcon() { pick(true); }
    Q_INVOKABLE void pickBanner() { pick(false); }
    Q_INVOKABLE void upload();
    // "Utiliser ces visuels" (false) or "Détection automatique" (true); closes the dialog on success.
    Q_INVOKABLE void apply(bool reset);
    // Whether deleting may be asked now (the question comes from the view).
    Q_INVOKABLE bool mayDelete() const { return !_busy && canContinue(); }
    // After the member confirmed the question.
    Q_INVOKABLE void deleteArtwork(const QString& artworkKey);
    // The dialog left the screen: nothing changes any more.
    Q_INVOKABLE void close();

signals:
    void changed();
    void closeRequested();

private:
    std::optional<qint64> currentOwner() const;
    bool canContinue() const;
    void onServiceChanged();
    void perform(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> operation);
    void pick(bool icon);

    QPointer<GameActivityService> _service;
    GameApplication _application;
    PickImage _pickImage;
    std::optional<qint64> _owner;
    std::shared_ptr<GameArtworkClient> _api;
    std::optional<GameActivityAssociation> _association;
    QString _initialText;
    QString _query;
    QString _title;
    std::vector<GameActivityCatalogGame> _results;
    std::vector<GameActivityArtwork> _customArtworks;
    std::optional<GameActivityArtwork> _selected;
    std::optional<QString> _iconFile;
    std::optional<QString> _bannerFile;
    bool _shown = true;
    bool _busy = false;
    bool _stale = false;
    bool _searched = false;
    std::optional<QString> _error;
    qint64 _searchGeneration = 0;
};

} // namespace qv::settings
