#include "platform/Log.h"

// Someone who starts the player from a terminal sees nothing while it plays.
Q_LOGGING_CATEGORY(lcSonexa, "sonexa", QtInfoMsg)
