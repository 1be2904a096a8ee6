// A feedback form with a client whose transport never sends: the form opens and draws,
// and nothing leaves the test.
#pragma once

#include <memory>
#include <optional>

#include "gui/FeedbackDialog.h"
#include "http/Transport.h"

namespace gui::testing {

struct SilentTransport final : http::Transport {
    void Send(http::Request) override {}
    std::optional<http::Outcome> Poll() override { return std::nullopt; }
};

inline std::unique_ptr<FeedbackDialog> FeedbackFormWithClient() {
    auto dialog = std::make_unique<FeedbackDialog>(ScreenshotTextures{});
    dialog->SetClient(feedback::Client(std::make_unique<SilentTransport>(), "http://127.0.0.1:1/api/feedback"),
                      "linux");
    return dialog;
}

}  // namespace gui::testing
