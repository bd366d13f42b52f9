#pragma once

#include "platform/CommandIds.h"

#include <QRect>

#include <utility>

// The control ids of the bar, in the numbering its buttons and sliders have always had.
namespace BarControl {
inline constexpr int Open = 1003;
inline constexpr int Play = 1004;
inline constexpr int Pause = 1005;
inline constexpr int Previous = 1006;
inline constexpr int Mute = 1007;
inline constexpr int Next = 1008;
inline constexpr int TimeSlider = 1009;
inline constexpr int VolumeSlider = 1010;
inline constexpr int Stop = 1011;
inline constexpr int FullScreen = 1012;
inline constexpr int LeaveFullScreen = 1013;
} // namespace BarControl

// The tables the control bar is built from.
namespace BarTables {

using namespace BarControl;

struct BarControlRow {
    int id;
    const char16_t *image;
    const char16_t *tooltip; // empty: none
};

// Construction and the tooltips walk the controls in this order.
inline constexpr BarControlRow barControls[] = {
    {Open, u"IDB_OPEN", u"Open"},
    {Play, u"IDB_PLAY", u"Play"},
    {Pause, u"IDB_PAUSE", u"Pause"},
    {Stop, u"IDB_STOP", u"Stop"},
    {Previous, u"IDB_PREV", u"Prev"},
    {Next, u"IDB_NEXT", u"Next"},
    {Mute, u"IDB_MUTE", u"Mute On/Off"},
    {TimeSlider, u"IDB_TIME_BKG", u""},
    {VolumeSlider, u"IDB_VOLUME_BAR", u""},
    {FullScreen, u"IDB_FULLSCREEN1", u"Full Screen"},
    {LeaveFullScreen, u"IDB_FULLSCREEN2", u"Leave Full Screen"},
};

// What assistive technology calls the sliders, which have no tooltip to go by.
struct SliderName {
    int id;
    const char16_t *name;
};

inline constexpr SliderName sliderNames[] = {
    {TimeSlider, u"Time"},
    {VolumeSlider, u"Volume"},
};

// The order Tab walks the controls: left to right as they stand, the two of a shared place
// together. Hidden and disabled ones are passed over.
inline constexpr int tabOrder[] = {
    Open,       Stop,         Play, Pause,      Previous,        Next,
    TimeSlider, VolumeSlider, Mute, FullScreen, LeaveFullScreen,
};

// The controls in stacking order with their first places, in dialog units of the 8-point
// shell font; the first layout moves every control that has an image.
struct TemplateItem {
    int id;
    QRect rect;
};

inline constexpr TemplateItem barTemplate[] = {
    {TimeSlider, {145, 2, 126, 14}},
    {Open, {0, 1, 22, 14}},
    {Play, {22, 1, 22, 14}},
    {Pause, {43, 1, 22, 14}},
    {Previous, {65, 1, 22, 14}},
    {Next, {88, 1, 22, 14}},
    {VolumeSlider, {273, 2, 68, 14}},
    {Mute, {342, 1, 22, 14}},
    {Stop, {110, 1, 22, 14}},
    {FullScreen, {365, 1, 22, 14}},
    {LeaveFullScreen, {389, 1, 22, 14}},
};

struct ButtonCommand {
    int id;
    int command;
};

// Both full-screen buttons post ID_FULL_SCREEN, which toggles the mode.
inline constexpr ButtonCommand buttonCommands[] = {
    {Open, CommandId::ID_OPEN},
    {Play, CommandId::ID_PLAY},
    {Pause, CommandId::ID_PAUSE},
    {Stop, CommandId::ID_STOP},
    {Previous, CommandId::ID_PREVIOUS},
    {Next, CommandId::ID_NEXT},
    {Mute, CommandId::ID_MUTE},
    {FullScreen, CommandId::ID_FULL_SCREEN},
    {LeaveFullScreen, CommandId::ID_FULL_SCREEN},
};

// The buttons that share a place, one shown while the other is hidden.
inline constexpr std::pair<int, int> sharedPlaces[] = {
    {Open, Stop},
    {Play, Pause},
    {FullScreen, LeaveFullScreen},
};

// Which of the buttons that share a place show in each playback state.
struct ButtonSet {
    int shown[2];
    int hidden[2];
};

inline constexpr ButtonSet playingButtons{{Stop, Pause}, {Open, Play}};
inline constexpr ButtonSet pausedButtons{{Stop, Play}, {Open, Pause}};
inline constexpr ButtonSet idleButtons{{Open, Play}, {Stop, Pause}};

// The sliders whose strips reach the screen, in this order.
inline constexpr int sliderControls[] = {VolumeSlider, TimeSlider};

} // namespace BarTables
