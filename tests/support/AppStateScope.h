#pragma once

#include "app/ApplicationState.h"

#include <QtGlobal>

// The application state as a fresh program has it, for as long as the scope lasts: reset when
// it begins and again when it ends, however the test ends, so no test sees what another left.
// A test class holds one in a std::optional, made in init() and ended in cleanup().
class AppStateScope {
public:
    AppStateScope() { appState = ApplicationState(); }
    ~AppStateScope() { appState = ApplicationState(); }
    Q_DISABLE_COPY_MOVE(AppStateScope)
};
