#pragma once

// Who asks for the close: the user (the close button, Alt+F4, Exit), or a signal from the
// session or the terminal, which the advertisement panel is not asked about and cannot refuse.
enum class CloseRequest { User, Signal };

// Closing the main window: the advertisement panel may keep it open; otherwise the close
// begins, and from then on work that reaches the GUI thread is dropped (dropWhileClosing). The
// placement is recorded, playback stops, the views, the engine and the controller go in that
// order, and the main loop ends. A close asked for while one runs changes nothing.
void onClose(CloseRequest request = CloseRequest::User);
