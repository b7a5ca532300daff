#pragma once
// A server's member list as the views show it: a heading row per role group (key `role:<name>`) followed by
// its members (key `member:<id>`), grouped and ordered by `groupedServerMemberRows`.
#include "core/json.h"
#include "state/list_models/keyed_list_model.h"

#include <vector>

namespace qv {

class MemberListModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit MemberListModel(QObject* parent = nullptr);
    // `members`: the server's member maps as the server gives them.
    void setMembers(const std::vector<Json>& members);
    static Row rowOf(const Json& groupedRow);

private:
    // The members the rows were made from: the same members again cost one comparison.
    std::vector<Json> _members;
};

} // namespace qv
