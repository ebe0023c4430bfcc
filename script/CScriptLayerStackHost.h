#pragma once

#include <script/CScriptInterpreter.h>

class CLayerManager;

// The interpreter's host in the program: the painting queries of scripts (LayerCount,
// CurrentLayerIndex and the layer functions) are answered from the real layer stack, and the script
// colour goes to the backbone as the current colour. The layer stack is the one handed in, or else
// the current canvas's, asked from the backbone (the current-canvas query) at each query. What no
// layer stack answers is refused as the base host refuses it.
// Threads: the main thread. Owned by whoever plays scripts; the stack it is given outlives it.
class CScriptLayerStackHost : public CScriptInterpreterHost {
public:
    explicit CScriptLayerStackHost(CLayerManager* stack = nullptr)
        : m_pStack(stack)
    {
    }
    int32_t QueryInt(uint32_t message, int32_t& out) override;
    int32_t QueryLayer(const Text& name, int32_t index, CScriptVarDef::VarPtr& out) override;
    // The script colour becomes the engine's current colour: a notice to the backbone with the three
    // floats (R, G, B or H, L, S).
    int32_t SendColour(Colour model, float a, float b, float c) override;
    // The backbone's current colour and metal value, asked and set with its colour messages.
    int32_t QueryColour(float (&rgbhlsa)[7], float& metal) override;
    int32_t SendWholeColour(const float (&rgbhlsa)[7], float metal) override;

private:
    CLayerManager* Stack();
    CLayerManager* m_pStack;
};
