#pragma once

#include <cstdint>

class CTransitionWidget;

// The page flip as a transition renderer: the before snapshot turns about the vertical middle until it
// stands edge-on at t = 0.5, then the after snapshot turns in from edge-on to flat. The turning page is
// drawn in perspective: the edge that comes toward the viewer grows, the other shrinks. context is the
// direction: 1 flips from the left (the left edge comes forward first), 2 from the right. The area
// around the page is opaque black. t is the eased progress (0..1).
[[nodiscard]] int32_t TransitionFlip(intptr_t context, CTransitionWidget* widget, float t);
