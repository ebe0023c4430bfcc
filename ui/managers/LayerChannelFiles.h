#pragma once

// The suffixes a layer's channel export adds to the base name of its four files: the colour image,
// then bump, shine and reflection.
inline constexpr const char16_t* kLayerChannelSuffixes[] = { u"", u"_bm", u"_sh", u"_rf" };
