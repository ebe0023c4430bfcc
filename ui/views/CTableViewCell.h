#pragma once

#include <ui/views/CView.h>

#include <string>

class CButton;
class CImageView;
class CLabel;

// A row's place in a table: its section and its row within it.
struct IndexPath {
    int32_t section { -1 };
    int32_t row { -1 };
    bool IsValid() const { return section >= 0 && row >= 0; }
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class CellStyle { Default, Subtitle };
enum class CellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class EditingStyle { None, Delete, Insert };

// One row of a table: an image, a title and (subtitle style) a detail line, an accessory at the right
// edge, and while the table edits, a delete control at the left and a reorder grip at the right. The
// delete confirmation button ("Delete") shows after the delete control is tapped or the row is swiped.
// Cells are made by the table's data source and kept by the table, which reuses those that scroll out
// of sight for rows of the same reuse identifier.
// Threads: main thread only. Ownership: the table (its content view or its reuse pool).
class CTableViewCell : public CView {
public:
    static constexpr int32_t kControlWidth = 38;
    static constexpr int32_t kConfirmWidth = 82;

    CTableViewCell(CellStyle style, std::string reuseIdentifier);

    const std::string& ReuseIdentifier() const { return m_reuse; }
    CellStyle Style() const { return m_style; }
    CLabel* TextLabel() const { return m_text; }
    // Null for the default style.
    CLabel* DetailTextLabel() const { return m_detail; }
    CImageView* ImageView() const { return m_image; }
    // Where a cell's own subviews go.
    CView* ContentView() const { return m_content; }
    CellAccessory Accessory() const { return m_accessory; }
    void SetAccessory(CellAccessory accessory);
    // The detail disclosure button (for DetailDisclosureButton), or null.
    CButton* AccessoryButton() const { return m_accessoryButton; }

    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected);

    // The edit controls the table shows; the table wires their actions.
    CButton* DeleteControl() const { return m_deleteControl; }
    CView* ReorderControl() const { return m_reorderControl; }
    CButton* ConfirmButton() const { return m_confirm; }
    // Shows or hides the edit controls: deleting for the delete control, moving for the reorder grip.
    void ShowEditControls(bool deleting, bool moving);
    void ShowConfirmation(bool shown);
    bool IsConfirmationShown() const;

    // Called before the table hands the cell out again; clears the texts, image, accessory, selection and
    // edit controls here.
    virtual void PrepareForReuse();
    void LayoutSubviews() override;

private:
    CellStyle m_style;
    std::string m_reuse;
    CView* m_content { nullptr };
    CLabel* m_text { nullptr };
    CLabel* m_detail { nullptr };
    CImageView* m_image { nullptr };
    CButton* m_accessoryButton { nullptr };
    CButton* m_deleteControl { nullptr };
    CView* m_reorderControl { nullptr };
    CButton* m_confirm { nullptr };
    CellAccessory m_accessory { CellAccessory::None };
    bool m_selected { false };
};
