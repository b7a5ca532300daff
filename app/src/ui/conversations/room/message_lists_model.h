#pragma once
// The pinned messages of the open room and the member's saved messages (QML `MessageListState`, `kind`
// "pinned" or "saved"): the whole list loaded at once, unpinning, opening a saved message's room and
// removing it from the saved ones.
#include "core/json.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace qv::conversations {

class MessageListsModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MessageListState)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Masked in streamer mode: the saved list always, the pinned one when opened in a private conversation.
    Q_PROPERTY(bool masked READ masked NOTIFY changed)
    // Pinned: [{id, author, body, line, canUnpin}]; saved: [{id, author, body, line}].
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit MessageListsModel(QObject* parent = nullptr);

    const QString& kind() const { return _kind; }
    QString title() const;
    QString emptyText() const;
    bool loading() const { return _loading; }
    QString error() const { return _error.value_or(QString()); }
    bool masked() const { return _kind == u"saved" || _privateRoom; }
    QVariantList items() const;

    // "pinned" or "saved": notes the open room's kind and starts loading.
    Q_INVOKABLE void open(const QString& kind);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void unpin(qint64 messageId);
    Q_INVOKABLE void openRow(int index);
    Q_INVOKABLE void removeRow(int index);

    QCoro::Task<void> load();
    QCoro::Task<void> unpinTask(qint64 messageId);
    QCoro::Task<void> removeTask(Json row);

signals:
    void changed();
    void closeRequested();
    void notice(const QString& text);

private:
    QString _kind = QStringLiteral("pinned");
    bool _privateRoom = false;
    std::vector<Json> _rows;
    std::optional<QString> _error;
    bool _loading = true;
};

} // namespace qv::conversations
