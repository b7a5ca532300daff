#pragma once
#include "models/qv_room.h"

#include <vector>

// Private conversations in listing order: latest activity first, then highest last message id, then highest id.
std::vector<QvRoom> sortPrivateConversations(const std::vector<QvRoom>& rooms);
