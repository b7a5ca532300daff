#pragma once
// The open room's messages as the list shows them: one row per message, keyed by the card key
// ("message-" + message scope + "-" + message id), with its grouped flag and what the card reads ready-made.
// A new list is applied as a diff by message id, so delegates and the scroll position survive a refresh;
// a new message scope gives new keys, so the old room's cards all go.
#include "models/qv_message.h"
#include "state/list_models/keyed_list_model.h"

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

    static QString cardKey(const QString& scope, qint64 messageId);
    static Row rowOf(const QvMessage& message, const QvMessage* previous, const Context& context);
};

} // namespace qv::conversations
