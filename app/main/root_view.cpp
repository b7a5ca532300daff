#include "root_view.h"

#include "call_shell_controls.h"

#include "l10n/app_language.h"
#include "services/media/media_image_provider.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/personal_theme_service.h"
#include "services/update/native_update_service.h"
#include "ui/shell/app_controller_session.h"
#include "ui/shell/main_window_content.h"
#include "ui/shell/root_view_model.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ShellPlugin)

qv::paneweave::ViewContent buildRootView(StartedApplication& application, const qv::paneweave::BuildContext& context,
                                         const qv::shell::HostRestart& hostRestart)
{
    // Made once, with the controller; they live as long as the process, like the controller.
    static qv::shell::RootViewModel* model = nullptr;
    if (!model) {
        if (!application.controller) {
            return {};
        }
        auto* session = new qv::shell::AppControllerSession(*application.controller);
        NativeUpdateService* updates = application.updates ? application.updates : &NativeUpdateService::instance();
        auto* calls = new CallShellControls(application.controller->callManager());
        model = new qv::shell::RootViewModel(session, updates, application.releaseNotes.get(), hostRestart, calls);
        model->setComposer(application.composer);
        model->setLanguage(&AppLanguage::instance());
        model->setPersonalTheme(&PersonalThemeService::instance());
        model->addFrameSource(&InterfaceScaleService::instance());
        model->addFrameSource(&AppLanguage::instance());
        model->addFrameSource(&AppMotionService::instance());
        // Protected and plain images reach QML only through this provider, bound to the root client's session.
        if (context.qmlEngine && application.controller->api().nativeApi())
            context.qmlEngine->addImageProvider(QvMediaImageProvider::providerId,
                                                new QvMediaImageProvider(application.controller->api().nativeApi()));
    }
    return qv::shell::quorvaneAppBuilder(model)(context, 1);
}
