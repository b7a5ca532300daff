#pragma once
// A study panel over a member's study store, with the view's part played by the test: every dialog the
// panel asks for is kept in `dialogs` (newest last) and goes when it asks to close, as a navigator route does.
#include "state/study/study_store.h"
#include "ui/study/study_panel_model.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

namespace qv::study::test {

struct ShownDialog
{
    QString kind;
    QPointer<StudyDialogState> state;
};

class PanelView
{
public:
    explicit PanelView(StudyPanelModel& panel)
    {
        QObject::connect(&panel, &StudyPanelModel::dialogRequested, &panel, [this](const QString& kind, QObject* object) {
            auto* state = qobject_cast<StudyDialogState*>(object);
            dialogs.push_back({kind, state});
            QObject::connect(state, &StudyDialogState::closeRequested, state, [state] { state->markGone(); });
        });
    }
    template<class T>
    T* last(const QString& kind)
    {
        if (dialogs.empty() || dialogs.back().kind != kind)
            return nullptr;
        return qobject_cast<T*>(dialogs.back().state.data());
    }
    // Waits (event loop, loopback replies) until the newest dialog of `kind` is open.
    template<class T>
    T* waitFor(const QString& kind)
    {
        static_cast<void>(QTest::qWaitFor([&] { return last<T>(kind) != nullptr && last<T>(kind)->open(); }, 5000));
        return last<T>(kind);
    }
    std::vector<ShownDialog> dialogs;
};

inline bool settled(StudyPanelModel& panel)
{
    return QTest::qWaitFor([&] { return !panel.loading(); }, 5000);
}

} // namespace qv::study::test
