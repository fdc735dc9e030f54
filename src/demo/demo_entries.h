// The names of the archive entries the demo reads. The set-up reads them
// from here, the music's builder writes its entry under kMusicEntry, and the
// tests that make or check archives for the demo take the names from here
// too, so an entry is renamed in one place.
#pragma once

inline constexpr const char* kLightingVertexEntry = "lightingII.vert";
inline constexpr const char* kLightingFragmentEntry = "lightingII.frag";
inline constexpr const char* kGlowVertexEntry = "glow.vert";
inline constexpr const char* kGlowFragmentEntry = "glow.frag";
inline constexpr const char* kSceneEntry = "tamrik.3ds";
// The scene copy's first content, before the first frame overwrites it.
inline constexpr const char* kSceneCopyEntry = "black.png";
inline constexpr const char* kGreetingsEntry = "greet.png";
inline constexpr const char* kFrameOverlayEntry = "ramka.png";
inline constexpr const char* kMusicEntry = "jingle.mo3";

// Every entry above, in the order the set-up reads them.
inline constexpr const char* kDemoEntries[] = {
    kLightingVertexEntry, kLightingFragmentEntry, kGlowVertexEntry, kGlowFragmentEntry,
    kSceneEntry,          kSceneCopyEntry,        kGreetingsEntry,  kFrameOverlayEntry,
    kMusicEntry,
};
