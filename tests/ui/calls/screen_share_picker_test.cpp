// The screen-share picker: preselection, the search over names and kind words, labels of nameless sources
// that follow the filter in cards and the whole list in the footer, a selection that survives the filter,
// and the dialog's and cards' sizes.
#include "ui/calls/screen_share_picker.h"

#include <gtest/gtest.h>

namespace {

using qv::webrtc::CaptureSource;
using namespace qv::calls;

CaptureSource screen(const char* id, const char* name) { return {QString::fromUtf8(id), QString::fromUtf8(name), true}; }
CaptureSource window(const char* id, const char* name) { return {QString::fromUtf8(id), QString::fromUtf8(name), false}; }

QStringList cardLabels(const ScreenSharePickerModel& model)
{
    QStringList labels;
    for (const QVariant& section : model.sections()) {
        for (const QVariant& card : section.toMap().value("cards").toList())
            labels << section.toMap().value("title").toString() + ":" + card.toMap().value("label").toString();
    }
    return labels;
}

TEST(ScreenSharePicker, SearchMatchesNamesAndKindWordsWithoutOtherNormalisation)
{
    const CaptureSource display = screen("s1", "DP-1");
    const CaptureSource editor = window("w1", "Notes — Screenshots");
    const CaptureSource browser = window("w2", "Écran de veille");
    struct Case
    {
        const char* query;
        bool display, editor, browser;
    };
    const Case cases[] = {
        {"", true, true, true},      {"   ", true, true, true}, {"SCREEN", true, true, false},
        {"ecran", true, false, false}, {"écran", false, false, true}, {"win", false, true, true},
        {"en", true, true, true},    {" dp-1 ", true, false, false}, {"zz", false, false, false},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        EXPECT_EQ(screenShareSourceMatches(display, query), c.display) << c.query;
        EXPECT_EQ(screenShareSourceMatches(editor, query), c.editor) << c.query;
        EXPECT_EQ(screenShareSourceMatches(browser, query), c.browser) << c.query;
    }
}

TEST(ScreenSharePicker, SelectionLabelsAndSections)
{
    // Windows only: the first window is preselected and only "Fenêtres" shows.
    EXPECT_EQ(preselectedScreenShareSource({window("w1", "A"), window("w2", "B")}), "w1");
    EXPECT_EQ(preselectedScreenShareSource({window("w1", "A"), screen("s1", "B")}), "s1");

    ScreenSharePickerModel model({screen("s1", "Principal"), screen("s2", "  "), window("w1", ""), window("w2", "Tableur")});
    EXPECT_EQ(model.selectedId(), "s1");
    EXPECT_EQ(cardLabels(model),
              (QStringList{"Écrans:Principal", "Écrans:Écran 2", "Fenêtres:Fenêtre 1", "Fenêtres:Tableur"}));
    // A nameless window: its card counts within its filtered section, the footer within the whole list.
    model.select("w1");
    EXPECT_EQ(model.footer(), "Sélection : Fenêtre 3");
    model.setQuery("fenetre");
    EXPECT_EQ(cardLabels(model), (QStringList{"Fenêtres:Fenêtre 1", "Fenêtres:Tableur"}));
    // Nothing matches: the selection stays, and sharing still returns it.
    model.setQuery("introuvable");
    EXPECT_TRUE(model.sections().isEmpty());
    EXPECT_EQ(model.footer(), "Sélection : Fenêtre 3");
    EXPECT_TRUE(model.canShare());
    EXPECT_EQ(model.selectedId(), "w1");
}

TEST(ScreenSharePicker, DialogAndCardSizes)
{
    EXPECT_EQ(screenSharePickerSize(1000, 700), QSizeF(820, 656));
    EXPECT_EQ(screenSharePickerSize(300, 300), QSizeF(300, 400));
    EXPECT_EQ(screenShareCardWidth(620), 304);
    EXPECT_EQ(screenShareCardWidth(619), 619);
}

} // namespace
