#pragma once

#include "engine/VlcInstanceStart.h"

// The options every libvlc instance of the engine is made with.
namespace VlcOptions {

// Makes libvlc instances with the engine's options; null, with libvlc's reason, when one
// cannot be made. Whether traces are on is read here, on the calling thread. The maker uses
// nothing of Qt, so it may run on a thread of its own before the application object exists:
// Qt takes the first thread that uses it for the main thread.
VlcInstanceStart::Factory instanceFactory();

} // namespace VlcOptions
