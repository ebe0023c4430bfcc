#pragma once

#include <ui/views/CViewController.h>

class CLabel;

// The page shown where the gallery will be: it says that the gallery is not available yet, and its
// button goes back to the painting.
// Threads: main thread only. Ownership: the navigation stack.
class PXiPhone_GalleryPlaceholder : public CViewController {
public:
    CLabel* Message() const { return m_message; }
    CButton* BackButton() const { return m_back; }

protected:
    CView* LoadView() override;

private:
    CLabel* m_message { nullptr };
    CButton* m_back { nullptr };
};
