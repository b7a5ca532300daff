#pragma once
// The open room's messages as the list shows them: one row per message, keyed by the card key
// ("message-" + message scope + "-" + message id), with its grouped flag and what the card reads ready-made.
// A new list is applied as a diff by message id, so delegates and the scroll position survive a refresh;
// a new message scope gives new keys, so the old room's cards all go.
#include "models/qv_message.h"
#include "state/list_models/keyed_list_model.h"

#include <QDateTime>
#include <QUrl>
#include <functional>
#include <vector>

namespace qv::conversations {

class ConversationMessageModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    // Turns a server media path into an address the view may load (the image provider), empty when none.
    using MediaSource = std::function<QUrl(const QString&)>;

    struct Context
    {
        QString scope;          // the message scope
        bool privateRoom = false;
        bool memberIsAdmin = false;
        MediaSource media;
    };

    explicit ConversationMessageModel(QObject* parent = nullptr);
    void setMessages(const std::vector<QvMessage>& messages, const Context& context);
    // The time label, the mentions and the link preview are made when a card reads them: a row keeps what
    // they are made from (the server time, the mention entries, the body), so a refresh still reports them
    // changed exactly when that changes.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString cardKey(const QString& scope, qint64 messageId);

private:
    // `time` and `previousTime` are the messages' times as grouping reads them, read once per message.
    // `keyPrefix` is the card key without the message id.
    static Row rowOf(const QvMessage& message, const QvMessage* previous, const Context& context,
                     const QString& keyPrefix, const std::optional<QDateTime>& previousTime,
                     const std::optional<QDateTime>& time);

    int _timeRole = -1;
    int _mentionsRole = -1;
    int _linkPreviewRole = -1;
};

} // namespace qv::conversations
