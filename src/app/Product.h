#pragma once

// The names the program shows and stores things under.
namespace Product {
inline constexpr auto kDisplayName = u"Sonexa";
inline constexpr auto kCompactName = u"Sonexa";
inline constexpr auto kMaker = u"Brightfold";
// From the version in the build (project() in CMakeLists.txt).
inline constexpr auto kVersion = u"" SONEXA_VERSION;
// The desktop entry's name (without ".desktop"); desktops match the windows to it.
inline constexpr auto kDesktopId = u"org.brightfold.Sonexa";
} // namespace Product
