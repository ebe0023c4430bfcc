#pragma once

#include <cstdint>

// Adds the painting screen's own view classes (the alpha-tested button, the pods, the brush-size
// preview, the tool picker and its size strip, the colour picker's views, the layers screen's root view,
// table and opacity track) to the widget factory, with the view layer's classes, so the screens' layouts
// can name them. Once at start-up (again is harmless). 0 or the factory's result.
[[nodiscard]] int32_t RegisterScreenClasses();
