// The frame tree: parent and child frames, and the process-wide list of
// top-level frames.

#include "ui/base_frame.h"

#include <algorithm>

namespace kiv {

namespace {
std::vector<CBaseFrame*>& TopLevel() {
    static std::vector<CBaseFrame*> frames;
    return frames;
}

// Removes by swapping with the last element, as the frame lists do.
template <class T>
bool SwapRemove(std::vector<T*>& v, T* item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end()) return false;
    *it = v.back();
    v.pop_back();
    return true;
}
}  // namespace

void CBaseFrame::SetParentFrame(CBaseFrame* frame, bool add) {
    DetachFromParent();
    RemoveTopLevelFrame(this, false);
    if (frame && add) frame->AddChildFrame(this, false);
    parentFrame_ = frame;
}

void CBaseFrame::DetachFromParent() {
    if (parentFrame_) parentFrame_->RemoveChildFrame(this);
    parentFrame_ = nullptr;
}

void CBaseFrame::AddChildFrame(CBaseFrame* child, bool setParent) {
    if (!child || child == this || IndexOfChildFrame(child) >= 0) return;
    if (setParent) child->SetParentFrame(this, false);
    children_.push_back(child);
}

void CBaseFrame::RemoveChildFrame(CBaseFrame* child) {
    if (!SwapRemove(children_, child)) return;
    child->parentFrame_ = nullptr;
}

int CBaseFrame::IndexOfChildFrame(CBaseFrame* child) const {
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

void CBaseFrame::CloseChildFrames() {
    while (!children_.empty()) {
        CBaseFrame* child = children_.back();
        if (child->IsWindow()) child->DestroyFrame();  // its OnDestroy detaches it
        // The child may be freed by now: only compare the pointer.
        if (!children_.empty() && children_.back() == child) {
            children_.pop_back();
            child->parentFrame_ = nullptr;
        }
    }
}

void CBaseFrame::CloseVisibleChildren() {
    const std::vector<CBaseFrame*> children = children_;
    for (CBaseFrame* child : children) {
        if (IndexOfChildFrame(child) < 0) continue;
        QWidget* w = child->GetHWND();
        if (w && w->isVisible() && FilterChildMessage(WM_SHOWWINDOW, 0, 0)) child->CloseFrame(1);
    }
}

void CBaseFrame::BroadcastToChildren(unsigned msg, WPARAM wParam, LPARAM lParam) {
    const std::vector<CBaseFrame*> children = children_;
    for (CBaseFrame* child : children) {
        if (IndexOfChildFrame(child) < 0) continue;
        if (FilterChildMessage(msg, wParam, lParam)) child->SendMessage(msg, wParam, lParam);
    }
}

bool CBaseFrame::FilterChildMessage(unsigned, WPARAM, LPARAM) { return true; }

void CBaseFrame::AddTopLevelFrame(CBaseFrame* frame) {
    if (!frame) return;
    frame->DetachFromParent();
    auto& frames = TopLevel();
    if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
}

void CBaseFrame::RemoveTopLevelFrame(CBaseFrame* frame, bool close) {
    if (!SwapRemove(TopLevel(), frame)) return;
    if (close) frame->DestroyFrame();
}

const std::vector<CBaseFrame*>& CBaseFrame::TopLevelFrames() { return TopLevel(); }

void CBaseFrame::UnlinkFromTree() {
    // A frame deleted without its window going first leaves no dangling links.
    SwapRemove(TopLevel(), this);
    for (CBaseFrame* child : children_) child->parentFrame_ = nullptr;
    if (parentFrame_) SwapRemove(parentFrame_->children_, this);
}

}  // namespace kiv
