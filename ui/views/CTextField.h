#pragma once

#include <ui/views/CControl.h>
#include <ui/views/CViewWindow.h>

#include <foundation/vCString.h>

#include <functional>

class CLabel;

// A one-line text entry. A tap makes it the window's first responder (editing begins); typed text and
// Backspace edit at the end of the text; Return asks the should-return handler (yes when none) and on yes
// ends editing with editing-did-end-on-exit; Escape calls the cancel handler (without one it ends
// editing). Losing the first responder ends editing.
// Threads: main thread only. Ownership: as every view; owns its label.
class CTextField : public CControl, public CTextResponder {
public:
    static constexpr uint32_t kType = 'txfd';
    CTextField();

    const vCString& Text() const { return m_text; }
    // Sends nothing.
    void SetText(const vCString& text);
    void SetShouldReturn(std::function<bool(CTextField&)> handler) { m_shouldReturn = std::move(handler); }
    void SetCancel(std::function<void(CTextField&)> handler) { m_cancel = std::move(handler); }
    // False outside a window.
    bool BecomeFirstResponder();
    void ResignFirstResponder();
    bool IsEditing() const { return m_editing; }

    void LayoutSubviews() override;

    bool ResponderKey(int32_t key) override;
    bool ResponderText(const std::u16string& text) override;
    void ResponderLost() override;

protected:
    void EndTracking(vCPoint point, bool inside) override;
    void ApplyLayoutText(const vCString& text) override;

private:
    CLabel* m_label { nullptr };
    vCString m_text;
    std::function<bool(CTextField&)> m_shouldReturn;
    std::function<void(CTextField&)> m_cancel;
    bool m_editing { false };
};
