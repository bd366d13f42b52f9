#pragma once

// Whether the caller runs on the thread of the application object: the thread that owns the
// controller and every widget. True while no application object exists.
bool isGuiThread();
