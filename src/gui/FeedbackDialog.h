// What the interface needs of the feedback form: whether it can open, whether it is open,
// the request to capture the window before it opens, and its drawing. The form itself
// comes with the feedback client; until then the interface has none and offers no entry.
#pragma once

namespace gui {

class FeedbackDialog {
public:
    virtual ~FeedbackDialog() = default;
    virtual bool CanOpen() const = 0;
    virtual bool IsOpen() const = 0;
    // Asks for a capture of the whole window; the form opens with it.
    virtual void RequestCapture() = 0;
    virtual void Draw() = 0;
    // Frees the screenshot's GPU textures (at Shutdown).
    virtual void ReleaseTextures() = 0;
};

}  // namespace gui
