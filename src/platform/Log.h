#pragma once

#include <QLoggingCategory>

// Every trace of the program goes to this category as debug output, which is off unless
// QT_LOGGING_RULES="sonexa.debug=true" turns it on; warnings always show.
Q_DECLARE_LOGGING_CATEGORY(lcSonexa)
