#pragma once
// The study section's lists as the views show them: the member's classes (key "class-<id>") and the open
// class's subjects (key "subject-<id>") with their topics, each updated by diff after every load.
#include "core/json.h"
#include "state/list_models/keyed_list_model.h"

#include <vector>

namespace qv {

class StudyClassListModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit StudyClassListModel(QObject* parent = nullptr);
    // Roles: classId, name, description, counts, roleLabel (a French key).
    void setClasses(const std::vector<Json>& classes);
};

class StudySubjectListModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit StudySubjectListModel(QObject* parent = nullptr);
    // Roles: subjectId, heading, topics ([{id, key, title, isPdf, pdfName, cardCount}]).
    void setSubjects(const std::vector<Json>& subjects);
};

} // namespace qv
