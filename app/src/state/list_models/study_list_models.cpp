/*
 * Builds the rows of the study lists from JSON maps. Each setter reads its fields with a null
 * default, so an absent field and a null one are treated alike, then passes the rows to the keyed
 * diff. Topics are not rows of their own: they travel inside their subject's row as a list of
 * maps.
 */
#include "state/list_models/study_list_models.h"

#include "state/study/study_rules.h"

#include <QVariantList>
#include <QVariantMap>

namespace qv {

using study::studyId;
using study::studyMaps;
using study::studyText;

StudyClassListModel::StudyClassListModel(QObject* parent)
    : KeyedListModel({"classId", "name", "description", "memberCount", "subjectCount", "roleLabel"}, parent)
{
}

void StudyClassListModel::setClasses(const std::vector<Json>& classes)
{
    applyRecords(classes, [](const Json& c) {
        const qint64 id = studyId(c.value("id", Json()));
        const Json description = c.value("description", Json());
        return Row{QStringLiteral("class-%1").arg(id),
                   {id, studyText(c.value("name", Json())),
                    description.is_null() ? QVariant() : QVariant(studyText(description)),
                    studyId(c.value("member_count", Json())), studyId(c.value("subject_count", Json())),
                    study::studyRoleLabel(studyText(c.value("my_role", Json())))}};
    });
}

StudySubjectListModel::StudySubjectListModel(QObject* parent)
    : KeyedListModel({"subjectId", "heading", "topics"}, parent)
{
}

void StudySubjectListModel::setSubjects(const std::vector<Json>& subjects)
{
    applyRecords(subjects, [](const Json& s) {
        const qint64 id = studyId(s.value("id", Json()));
        const Json iconValue = s.value("icon", Json());
        // Only a null or absent icon gets the book; an icon that is an empty text stays empty.
        const QString icon = iconValue.is_null() ? QStringLiteral("📚") : studyText(iconValue);
        QVariantList topics;
        for (const Json& t : studyMaps(s.value("topics", Json()))) {
            const qint64 topicId = studyId(t.value("id", Json()));
            const bool pdf = t.value("kind", Json()) == Json("pdf");
            const Json pdfName = t.value("pdf_name", Json());
            // The diff does not look inside this list: a change to one topic's title reports the
            // subject's whole `topics` role. The `key` here is for the view's use and plays no
            // part in matching rows.
            topics.append(QVariantMap{{QStringLiteral("id"), topicId},
                                      {QStringLiteral("key"), QStringLiteral("study-topic-%1").arg(topicId)},
                                      {QStringLiteral("title"), studyText(t.value("title", Json()))},
                                      {QStringLiteral("isPdf"), pdf},
                                      {QStringLiteral("pdfName"), pdfName.is_null() ? QVariant() : QVariant(studyText(pdfName))},
                                      {QStringLiteral("cardCount"), static_cast<int>(studyMaps(t.value("cards", Json())).size())}});
        }
        // The heading joins icon and name with a space, so a subject named Algebra without an icon
        // reads "📚 Algebra".
        return Row{QStringLiteral("subject-%1").arg(id), {id, icon + QLatin1Char(' ') + studyText(s.value("name", Json())), topics}};
    });
}

} // namespace qv
