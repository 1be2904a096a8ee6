// One background task slot of the session: a task started with std::async for a
// file, whose finished result the application thread takes once by polling with a
// zero wait. The document loader and the import placement each own one, so a
// load and an import can run side by side but neither twice.
#pragma once

#include <chrono>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>

namespace application {

// `Result` is a std::expected whose error is a text.
template <typename Result>
class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { Discard(); }

    // "A load is already in progress" while a result has not been taken; "Could not
    // start loading: " + the cause when the task cannot be started.
    std::expected<void, std::string> Start(const std::filesystem::path& path, std::function<Result()> task) {
        if (future_) return std::unexpected(std::string("A load is already in progress"));
        try {
            path_ = path;
            future_ = std::async(std::launch::async, std::move(task));
        } catch (const std::exception& error) {
            future_.reset();
            path_.clear();
            return std::unexpected("Could not start loading: " + std::string(error.what()));
        }
        return {};
    }

    // The finished result, once (a task's exception becomes its text); nothing
    // while the task runs or none was started.
    std::optional<Result> TakeFinished() {
        if (!future_) return std::nullopt;
        if (future_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
        std::future<Result> ready = std::move(*future_);
        future_.reset();
        path_.clear();
        try {
            return ready.get();
        } catch (const std::exception& error) {
            return Result(std::unexpected(std::string(error.what())));
        }
    }

    // Waits for a running task and drops its result, failures included.
    void Discard() {
        if (future_) {
            try {
                future_->wait();
                (void)future_->get();
            } catch (...) {
                // A discarded task's failure is dropped with it.
            }
        }
        future_.reset();
        path_.clear();
    }

    bool IsEngaged() const { return future_.has_value(); }
    const std::filesystem::path& GetPath() const { return path_; }

private:
    std::optional<std::future<Result>> future_;
    std::filesystem::path path_;
};

}  // namespace application
