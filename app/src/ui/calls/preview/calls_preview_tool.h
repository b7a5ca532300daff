#pragma once
// What every preview tool of the call screens starts with: its command line (--palette KEY, --out-dir DIR, and
// --prefix TEXT for the tools that start their file names with one), the folder of the pictures, and a still
// interface to draw (motion off, the preferences in a folder of their own). Made right after the application.
// Test infrastructure, not part of the application.
#include "core/clock.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/preference_file.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/system_animation_setting.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace qv::ui {

// Before the application: the offscreen platform unless another one is asked for.
inline void previewOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

class CallsPreviewTool
{
public:
    explicit CallsPreviewTool(const QCoreApplication& app, std::optional<QString> defaultPrefix = std::nullopt)
        : folder(_folderDir.path()), _motion(folder, qv::Clock::system()), _system(true)
    {
        QCommandLineParser parser;
        parser.addHelpOption();
        parser.addOption({"palette", "Built-in palette key.", "key", "midnight"});
        parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
        if (defaultPrefix)
            parser.addOption({"prefix", "Start of every file name.", "text", *defaultPrefix});
        parser.process(app);
        palette = parser.value("palette");
        out = QDir(parser.value("out-dir"));
        if (defaultPrefix)
            prefix = parser.value("prefix");
        QDir().mkpath(out.path());
        QCoro::waitFor(_motion.setPreference(AppMotionPreference::off));
        AppMotionScope::instance().setSources(_motion, _system);
    }

    QString palette;
    QDir out;
    QString prefix;

private:
    QTemporaryDir _folderDir;

public:
    // The preferences of the tool's services, in a folder that goes with the tool.
    qv::prefs::FixedFolder folder;
    QString folderPath() const { return _folderDir.path(); }

private:
    AppMotionService _motion;
    FixedAnimationSetting _system;
};

} // namespace qv::ui
