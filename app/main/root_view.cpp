/*
 * Builds the content of the main window from the objects start-up made. The first successful call
 * creates the session, the call controls and the view-model, connects them to the language, theme,
 * scale and motion services, and registers the image provider. Later calls find the model in place
 * and only build the view from it, so the state it holds carries over from one build to the next.
 */
#include "root_view.h"

#include "call_shell_controls.h"

#include "l10n/app_language.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/personal_theme_service.h"
#include "services/preferences/study_mode_service.h"
#include "services/update/native_update_service.h"
#include "ui/foundation/qv_theme.h"
#include "ui/shell/app_controller_session.h"
#include "ui/shell/main_window_content.h"
#include "ui/shell/root_view_model.h"

// Defined here, where the member types are complete: the header only declares two of them, and
// unique_ptr needs the full type to delete its object. Members are destroyed in reverse order, so
// the model goes before the controls and the session it points to.
RootViewParts::RootViewParts() = default;
RootViewParts::~RootViewParts() = default;

qv::paneweave::ViewContent buildRootView(StartedApplication& application, RootViewParts& parts,
                                         const qv::paneweave::BuildContext& context,
                                         const qv::shell::HostRestart& hostRestart)
{
    // Made once, with the first window; they live as long as the application's root, like the controller.
    if (!parts.model) {
        // Nothing has been created yet at this point, so an early call gets empty content and a
        // later one tries again.
        if (!application.controller || !application.updates) {
            return {};
        }
        qvUseThemeFamilyByDefault();
        parts.session = std::make_unique<qv::shell::AppControllerSession>(*application.controller);
        parts.session->setCallWindow(application.callWindowController.get());
        parts.calls = std::make_unique<CallShellControls>(application.controller->callManager());
        parts.model = std::make_unique<qv::shell::RootViewModel>(parts.session.get(), application.updates,
                                                                 application.releaseNotes.get(), hostRestart,
                                                                 parts.calls.get());
        qv::shell::RootViewModel* model = parts.model.get();
        model->setInviteMessenger(application.hostMessenger);
        model->setLanguage(&AppLanguage::instance());
        model->setPersonalTheme(&PersonalThemeService::instance());
        model->addFrameSource(&InterfaceScaleService::instance());
        model->addFrameSource(&AppLanguage::instance());
        model->addFrameSource(&AppMotionService::instance());
        // The home binds study mode to the signed-in account; avatars load through the image provider only.
        {
            AppController* controller = application.controller.get();
            // The lambda keeps a bare pointer, so the controller must outlive the model's use of
            // it.
            model->setHomeServices(&StudyModeService::instance(), &qv::Clock::system(), [controller](const QString& path) {
                return qvMediaImageProvider(controller->server().transport(), path);
            });
        }
        // Protected and plain images reach QML only through this provider, bound to the root client's session.
        if (context.qmlEngine)
            context.qmlEngine->addImageProvider(
                QvMediaImageProvider::providerId,
                new QvMediaImageProvider(&application.controller->server().transport()));
    }
    return qv::shell::quorvaneAppBuilder(parts.model.get())(context, 1);
}
