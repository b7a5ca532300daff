/*
 * Guards shared by the picker models, so that a missing controller or an empty path ends in a null
 * pointer or an empty URL.
 */
#include "ui/conversations/pickers/picker_support.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"

namespace qv::pickers {

AppController* pickerControllerOf(QObject* object)
{
    // Null for a null object or one of another class, so callers test the result.
    return qobject_cast<AppController*>(object);
}

void startPickerWork(QCoro::Task<void> work, const char* what)
{
    startQuietly(std::move(work), what, lcUi());
}

QUrl pickerMediaSource(AppController* controller, const QString& path)
{
    if (!controller || path.isEmpty())
        return {};
    return qvMediaImageProvider(controller->server().transport(), path);
}

} // namespace qv::pickers
