// The installed family that stands for a name, against what the toolkit itself draws for the name.
#include "core/font_family.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

// The family of the face the toolkit draws a name in, found its own way (a name it does not list goes through
// its fallback list).
QString drawnFamily(const QString& family)
{
    return QFontInfo(QFont(family)).family();
}

struct FamilyCase {
    const char* name;
    const char* installedAs; // null: the toolkit's own face for the name
};

TEST(InstalledFontFamily, NamesTheFamilyTheToolkitDrawsTheNameIn)
{
    const FamilyCase cases[] = {
        // Installed (the test machines install DejaVu), in any case and spacing fontconfig accepts.
        {"DejaVu Sans", "DejaVu Sans"},
        {"dejavu sans", "DejaVu Sans"},
        {"DejaVuSans", "DejaVu Sans"},
        // Aliased where missing (Liberation's faces here), or installed: either way the face the name gets.
        {"Arial", nullptr},
        {"Times New Roman", nullptr},
        {"Courier New", nullptr},
        // Nothing installed stands for these: left as they are, to the toolkit's fallback.
        {"Quorvane Missing Family", "Quorvane Missing Family"},
        {"", ""},
    };
    for (const FamilyCase& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString resolved = qv::installedFontFamily(name);
        if (c.installedAs) {
            EXPECT_EQ(resolved.toStdString(), c.installedAs) << c.name;
            continue;
        }
        EXPECT_TRUE(QFontDatabase::hasFamily(resolved)) << c.name << " -> " << resolved.toStdString();
        EXPECT_EQ(resolved.toStdString(), drawnFamily(name).toStdString()) << c.name;
        // The name's own faces for each weight and slant: the same files as the resolved family's.
        for (const auto& [weight, italic] : {std::pair{QFont::Normal, false}, std::pair{QFont::Bold, false},
                                             std::pair{QFont::Normal, true}}) {
            QFont asNamed(name);
            QFont asResolved(resolved);
            for (QFont* font : {&asNamed, &asResolved}) {
                font->setPixelSize(15);
                font->setWeight(weight);
                font->setItalic(italic);
            }
            const auto face = [](const QFont& font) {
                const QFontInfo info(font);
                return (info.family() + u'/' + info.styleName()).toStdString();
            };
            EXPECT_EQ(face(asNamed), face(asResolved))
                << c.name << " weight " << int(weight) << (italic ? " italic" : "");
        }
    }
}

} // namespace
