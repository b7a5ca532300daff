#include "core/font_family.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

// A family name as fontconfig compares it, case aside: without its blanks.
std::string withoutBlanks(const FcChar8* name)
{
    std::string kept(reinterpret_cast<const char*>(name));
    kept.erase(std::remove(kept.begin(), kept.end(), ' '), kept.end());
    return kept;
}

bool sameFamily(const std::string& a, const std::string& b)
{
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), reinterpret_cast<const FcChar8*>(b.c_str()))
           == 0;
}

// The first family name of an installed font that has the earliest of `names` among its own (compared as fontconfig
// compares families, ignoring case and blanks), or null. That first name is the one the toolkit lists the font under.
const FcChar8* firstInstalled(FcConfig* config, const std::vector<std::string>& names)
{
    const FcChar8* found = nullptr;
    std::size_t rank = names.size();
    for (const FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet* fonts = FcConfigGetFonts(config, which);
        for (int i = 0; fonts && i < fonts->nfont && rank > 0; ++i) {
            FcChar8* value = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; ++n) {
                const std::string own = withoutBlanks(value);
                const auto at = std::find_if(names.begin(), names.begin() + std::ptrdiff_t(rank),
                                             [&](const std::string& name) { return sameFamily(own, name); });
                if (at != names.begin() + std::ptrdiff_t(rank)) {
                    rank = std::size_t(at - names.begin());
                    FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &value);
                    found = value;
                }
            }
        }
    }
    return found;
}

} // namespace

QString installedFontFamily(const QString& family)
{
    if (family.isEmpty())
        return family;
    FcConfig* config = FcConfigReference(nullptr);
    if (!config)
        return family;
    const QByteArray name = family.toUtf8();
    const auto* asGiven = reinterpret_cast<const FcChar8*>(name.constData());
    // An installed family is its own match, without the configuration's substitution.
    if (const FcChar8* installed = firstInstalled(config, {withoutBlanks(asGiven)})) {
        QString own = QString::fromUtf8(reinterpret_cast<const char*>(installed));
        FcConfigDestroy(config);
        return own;
    }
    QString resolved = family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, asGiven);
    // The configuration's substitution puts the name's aliases after it. The match ranks a font by the first of
    // the strongly bound names it has before anything else it compares here (the language and the weakly bound
    // generic families come after), so the first strongly bound name with an installed font is the match's
    // family. When none has one, the weak ones decide, with the language: that is left to the toolkit.
    if (FcConfigSubstitute(config, pattern, FcMatchPattern)) {
        std::vector<std::string> strong;
        FcValue value;
        FcValueBinding binding;
        for (int n = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n) {
            if (binding == FcValueBindingStrong && value.type == FcTypeString)
                strong.push_back(withoutBlanks(value.u.s));
        }
        if (const FcChar8* installed = firstInstalled(config, strong))
            resolved = QString::fromUtf8(reinterpret_cast<const char*>(installed));
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return resolved;
}

} // namespace qv
