#pragma once
// The model records of the conversation side and the member, in one include.
#include "models/connection_platform.h"
#include "models/game_activity_artwork.h"
#include "models/live_channel.h"
#include "models/model_errors.h"
#include "models/profile_connection.h"
#include "models/qv_message.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "models/qv_sound.h"
#include "models/qv_user.h"
