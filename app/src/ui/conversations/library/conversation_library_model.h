#pragma once
// The media library of one conversation (QML `ConversationMediaLibraryState`): pages of shared items by
// filter, the newest request winning, the cards' texts, and what a tap on a card does. Bound to the opening
// it was given: once that stops being current (checked at every step and every 500 ms) it empties itself
// for good with "Cette conversation n’est plus accessible.".
#include "ui/conversations/library/conversation_library_access.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace qv::conversations::library {

class ConversationLibraryOpening;

class ConversationLibraryModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationMediaLibraryState)
    // The opening made by the room menu; setting it (or another room) starts the library.
    Q_PROPERTY(QObject* opening READ opening WRITE setOpening NOTIFY changed)
    Q_PROPERTY(bool current READ isCurrent NOTIFY changed)
    // The room's title, or "Conversation indisponible" once no longer current.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool privateRoom READ privateRoom NOTIFY changed)
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    // [{key, label, selected}]
    Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{title, line, kind, icon, masked, address, image, canDownload, openLabel, name}]
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    // The body's text when there is no grid (empty while the grid shows).
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)

public:
    explicit ConversationLibraryModel(QObject* parent = nullptr);
    ~ConversationLibraryModel() override;

    QObject* opening() const;
    void setOpening(QObject* opening);
    // The library's inputs; a first call starts it, a later one with another client, room or session
    // starts it again.
    void setInputs(ConversationLibraryAccess access, const QString& roomType, qint64 roomId, const QString& title);

    bool isCurrent() const;
    QString title() const;
    bool privateRoom() const { return _roomType == u"private"; }
    const QString& filter() const { return _filter; }
    QVariantList filters() const;
    bool loading() const { return _loading; }
    bool hasMore() const { return _hasMore; }
    QString error() const { return _error.value_or(QString()); }
    QVariantList items() const;
    QString bodyText() const;
    const std::vector<qv::Json>& itemMaps() const { return _items; }

    Q_INVOKABLE void selectFilter(const QString& key);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // A tap on the card's preview.
    Q_INVOKABLE void openItem(int index);
    // "Voir le message": the library closes, then the message opens.
    Q_INVOKABLE void openItemMessage(int index);
    Q_INVOKABLE void downloadItem(int index);

    QCoro::Task<void> load(bool reset);

signals:
    void changed();
    void closeRequested();

private:
    bool started() const { return static_cast<bool>(_access.current); }
    void invalidate();
    void tick();
    // The item an action is about, while the library is current.
    std::optional<qv::Json> actionItem(int index);
    void clearItems();

    QPointer<QObject> _opening;
    ConversationLibraryAccess _access;
    QString _roomType;
    qint64 _roomId = 0;
    QString _roomTitle;
    std::vector<qv::Json> _items;
    QSet<QString> _seen;
    QString _filter = QStringLiteral("all");
    qint64 _serial = 0;
    bool _loading = false;
    bool _hasMore = false;
    std::optional<QString> _cursor;
    std::optional<QString> _error;
    qint64 _accountRevision = 0;
    std::unique_ptr<qv::Timer> _timer;
};

} // namespace qv::conversations::library
