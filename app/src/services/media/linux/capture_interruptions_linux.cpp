#include "services/media/capture_interruptions.h"

namespace qv::media {

// The sound server pauses the source and resumes it itself: the recording follows the source's requests.
std::unique_ptr<CaptureInterruptions> watchCaptureInterruptions(const std::string&, CaptureInterruptionPost,
                                                               CaptureInterruptionListener)
{
    return nullptr;
}

} // namespace qv::media
