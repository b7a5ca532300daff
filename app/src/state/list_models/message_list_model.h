#pragma once
// The open conversation's timeline, one row per message keyed by its id, oldest first.
#include "models/qv_message.h"
#include "state/list_models/keyed_list_model.h"

#include <vector>

namespace qv {

class MessageListModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit MessageListModel(QObject* parent = nullptr);
    void setMessages(const std::vector<QvMessage>& messages);
    static Row rowOf(const QvMessage& message);
};

} // namespace qv
