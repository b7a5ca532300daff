#pragma once
// The member's servers as one tree laid flat: each server row (depth 0) followed by its text channels, then
// its voice channels (depth 1), in the order of the "rooms" reply. Keys: `server:<id>`, `text:<id>`,
// `voice:<id>`; a voice presence update changes the rows of those channels only.
#include "core/json.h"
#include "state/list_models/keyed_list_model.h"

#include <vector>

namespace qv {

class ServerTreeModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit ServerTreeModel(QObject* parent = nullptr);
    void setServers(const std::vector<Json>& servers);
    static std::vector<Row> rowsOf(const std::vector<Json>& servers);

private:
    // The servers the rows were made from: the same servers again cost one comparison.
    std::vector<Json> _servers;
};

} // namespace qv
