// Shrinking a failing sequence of random edit steps to a short reproducer and
// printing it, for the seeded random edit tests.
#pragma once

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace step_shrinking {

// Leaves out steps one by one, latest first, while the sequence still fails.
// `replay(steps)` answers the index of the first failing step, if any (an
// optional pair whose `first` is that index).
template <typename Step, typename Replay>
std::vector<Step> Shrink(std::vector<Step> steps, Replay&& replay) {
    bool smaller = true;
    for (int round = 0; smaller && round < 4; ++round) {
        smaller = false;
        for (std::size_t i = steps.size(); i-- > 0;) {
            if (steps.size() <= 1) break;
            std::vector<Step> trial = steps;
            trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(i));
            if (const auto failure = replay(trial)) {
                trial.resize(failure->first + 1);
                steps = std::move(trial);
                smaller = true;
            }
        }
    }
    return steps;
}

// One step per line, "Kind a0 a1 ...", with the kind named by `names`.
template <typename Step, std::size_t N>
std::string Describe(const std::vector<Step>& steps, const char* const (&names)[N]) {
    std::ostringstream out;
    for (const Step& step : steps) {
        out << names[static_cast<int>(step.kind)];
        for (const int v : step.a) out << ' ' << v;
        out << '\n';
    }
    return out.str();
}

// The steps of a description as Describe writes them; nothing when a name is unknown.
template <typename Step, std::size_t N>
std::optional<std::vector<Step>> Parse(const std::string& text, const char* const (&names)[N]) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string name;
    while (in >> name) {
        std::size_t kind = 0;
        while (kind < N && name != names[kind]) ++kind;
        if (kind == N) return std::nullopt;
        Step step{static_cast<decltype(Step::kind)>(kind)};
        for (int& v : step.a) in >> v;
        steps.push_back(step);
    }
    return steps;
}

}  // namespace step_shrinking
