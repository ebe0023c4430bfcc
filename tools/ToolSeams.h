#pragma once

// The document reader's load scale factor: 1.0 except while a painting is loaded at another scale.
float GetLoadScaleFactor();
void SetLoadScaleFactor(float factor);
