// The file dialog's listing, sorting and filtering of a folder of 1e4 files (per rescan
// and per search keystroke), and the code editor's setting, colouring, one typed
// character and one drawn frame of a 1e4-line script.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <imgui.h>

#include "gui/CodeEditor.h"
#include "gui/FileDialogKit.h"

namespace {

// Read both by the folder builder and by the search benchmark through BigFolder, so a change here
// moves the listing and the filter figures together.
constexpr int kFiles = 10000;
constexpr int kLines = 10000;
constexpr std::uint32_t kBrowserFlags = 0x5D46;

// A folder of kFiles empty files (a tenth of them models), made once per run.
const std::filesystem::path& BigFolder() {
    // The lambda runs on the first call only and later calls return the same path. Both callers
    // reach it before their timed loop, so creating the files is not measured.
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeltrav-bench-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, which is why the string is mutable and
        // why it names the real folder afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        for (int i = 0; i < kFiles; ++i) {
            // The temporary stream closes at once and leaves an empty file. Numbers divisible by
            // ten get the model ending: file_0, file_10 and so on, 1,000 of the 10,000.
            std::ofstream(std::filesystem::path(pattern) / ("file_" + std::to_string(i) + (i % 10 == 0 ? ".zelt" : ".txt")));
        }
        std::atexit([] { std::filesystem::remove_all(BigFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::string Script() {
    std::string text;
    // Each pass adds four lines, the blank one included, so 2,500 passes give the 10,000 lines.
    // Keep the divisor equal to the lines added per pass.
    for (int i = 0; i < kLines / 4; ++i) {
        text += "def f" + std::to_string(i) + "(x):\n";
        text += "    \"\"\"Doc string " + std::to_string(i) + ".\"\"\"\n";
        text += "    return x * 42  # the answer\n";
        text += "\n";
    }
    return text;
}

void BM_ListAndSortFolder(benchmark::State& state) {
    const auto& folder = BigFolder();
    for (auto _ : state) benchmark::DoNotOptimize(gui::ListFolder(folder, kBrowserFlags));
}
BENCHMARK(BM_ListAndSortFolder)->Unit(benchmark::kMillisecond);

void BM_FilterPerSearchKeystroke(benchmark::State& state) {
    gui::FileDialogKit kit;
    kit.OpenDialog("k", "Open", "Models{.zelt,.skp},Text{.txt}", {BigFolder().string(), "", kBrowserFlags});
    bool flip = false;
    for (auto _ : state) {
        // The text changes on every pass, so no pass repeats the search before it. By name alone,
        // file_1 occurs in 1,111 of the files and file_12 in 111.
        kit.SetSearch(flip ? "file_12" : "file_1");
        flip = !flip;
        benchmark::DoNotOptimize(kit.Visible().size());
    }
}
BENCHMARK(BM_FilterPerSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_SetAndColourScript(benchmark::State& state) {
    const std::string text = Script();
    gui::CodeEditor editor;
    for (auto _ : state) {
        editor.SetText(text);
        benchmark::DoNotOptimize(editor.LineCount());
    }
}
BENCHMARK(BM_SetAndColourScript)->Unit(benchmark::kMillisecond);

void BM_TypeOneCharacter(benchmark::State& state) {
    gui::CodeEditor editor;
    editor.SetText(Script());
    editor.SetCursorPosition({kLines / 2, 4});
    for (auto _ : state) {
        editor.InsertText("(");  // not merged with the previous step
        // Undo takes the character out again, so the script does not grow from pass to pass. The
        // reported time covers the insertion and its undo.
        editor.Undo();
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

void BM_DrawOneFrame(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 800);
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the font atlas, which ImGui needs before the first frame when
    // no renderer backend does it. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    gui::CodeEditor editor;
    editor.SetText(Script());
    editor.SetCursorPosition({kLines / 2, 0});
    editor.ScrollToLine(kLines / 2);
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 700));
        ImGui::Begin("Editor");
        editor.Render("##Code");
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_DrawOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
