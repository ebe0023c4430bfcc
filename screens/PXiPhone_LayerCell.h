#pragma once

#include <ui/views/CButton.h>
#include <ui/views/CTableViewCell.h>

#include <cstdint>
#include <string>

class CImageView;
class CLabel;
class CPX3UIManager;
class PXiPhone_LayerCell;
class PXiPhone_LayersView;
class vCStream;

// The opacity slider's track: a button that hands the finger's place (in its own points) to its row
// while it moves and when it lifts. Laid out by the row's layout (class 'lysl'); the row names itself
// once the layout is bound.
// Threads: main thread only. Ownership: its row's normal controls.
class PXiPhone_LayerSliderTrack : public CButton {
public:
    static constexpr uint32_t kType = 'lysl';
    PXiPhone_LayerSliderTrack() { SetType(kType); }

    void SetCell(PXiPhone_LayerCell* cell) { m_cell = cell; }
    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;

private:
    PXiPhone_LayerCell* m_cell { nullptr };
};

// One row of the layers screen: the layer's thumbnail (the row's image view, filled by the screen), an
// eye button that toggles the layer's visibility, an opacity slider (a track, a grip and a percentage
// label) and, in edit mode, a merge button in place of those controls. The row finds its layer from
// its place in the table (the top row is the top layer) and talks to the engine itself for visibility
// and opacity; merges go through the screen, a tenth of a second after the tap (on the screen's
// delayed calls, so a screen that has gone is never reached). The opacity changes only when the finger
// lifts, and only when it differs from the layer's.
// The row's views come from the layout "PXiPhone_LayerCell" of the bundle's LayersView.vrf; the
// thumbnail is the row's own image view.
// Threads: main thread only. Ownership: the screen's table (or its reuse pool); the screen and the
// interface manager are not owned and outlive the row's use of them.
class PXiPhone_LayerCell : public CTableViewCell {
public:
    static constexpr int32_t kThumbWidth = 64;
    static constexpr int32_t kThumbHeight = 96;
    static constexpr int32_t kRowHeight = kThumbHeight + 8;
    static constexpr int32_t kTrackX = 56;
    static constexpr int32_t kTrackWidth = 200;
    static constexpr int32_t kGripWidth = 20;

    // A row with its views taken from layout (a loaded layout's root, which the row deletes once it has
    // taken its views); Make checks that every outlet was bound.
    PXiPhone_LayerCell(PXiPhone_LayersView* screen, CPX3UIManager* manager, std::string reuseIdentifier, CView* layout);
    // A row from the bundle's layout, or null when the layout is missing or lacks one of the row's views
    // (problems then says what). layouts: the layouts file already read (null: the bundle's file is
    // opened for this row).
    static PXiPhone_LayerCell* Make(PXiPhone_LayersView* screen, CPX3UIManager* manager, std::string reuseIdentifier,
        std::string* problems, vCStream* layouts = nullptr);

    // --- The outlets. ---
    CButton* bVisible { nullptr };
    CButton* bMerge { nullptr };
    CView* pNormalControls { nullptr };
    CLabel* lOpacityValue { nullptr };
    CButton* bSlider { nullptr };
    CImageView* ivGrip { nullptr };

    // The layer of this row, or -1 without an interface manager or when the row is in no table row.
    int32_t getLayerIndex() const;
    // Merge button (edit mode) in place of the normal controls; the merge title follows the layer.
    void setEditing(bool editing);
    // 1 shows the visible eye, any other state the invisible one; -1 asks the engine first.
    void updateVisibilityButton(int32_t state);
    // Shows an opacity (0..1) on the label and the grip; -1 asks the engine first.
    void updateLayerOpacity(float value);
    void SetMergeTitle(const vCString& title);

    // --- The actions. ---
    void doToggleVisibility();
    void wasDragged(vCPoint point);
    void dragEnded(vCPoint point);
    void doSetLayerOpacity(float value);
    void doMergeDown();

    void LayoutSubviews() override;

private:
    // The slider's fraction for a finger at point (the track's points), 0..1.
    float FractionAt(vCPoint point) const;
    void ShowOpacityLabel(float value);
    void PlaceGrip(float value);
    // The layer's value of a property message (opacity or visibility); false when it cannot be asked.
    bool AskLayerValue(uint32_t message, int32_t index, float& value) const;

    PXiPhone_LayersView* m_screen;
    CPX3UIManager* m_manager;
    std::string m_layoutProblems;
};
