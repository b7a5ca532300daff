#pragma once
// The release notes the shell's tests show: a document with one item, from a loader in memory, acknowledged
// in a temporary support folder.
#include "core/clock.h"
#include "services/preferences/preference_file.h"
#include "services/release_notes/release_notes_service.h"

namespace qv::test {

inline const QUrl kNotesServer{QStringLiteral("https://chat.quorvane.example/")};

inline ReleaseNotesService::Dependencies releaseNotesDependencies(qv::prefs::AppSupportFolder& folder, qv::Clock& clock)
{
    ReleaseNotesService::Dependencies dependencies;
    dependencies.loader = []() -> QCoro::Task<QString> {
        co_return QStringLiteral(R"({"schemaVersion": 1, "detailsPath": "notes-de-version.html",
          "id": "quorvane-1.0.99", "title": "Quorvane 1.0.99 pour Windows", "summary": "Les fondations.",
          "items": [{"title": "Connexion", "description": "Connectez-vous avec votre adresse e-mail."}]})");
    };
    dependencies.folder = &folder;
    dependencies.clock = &clock;
    dependencies.processId = 4242;
    dependencies.installedVersion = QStringLiteral("1.0.99");
    return dependencies;
}

} // namespace qv::test
