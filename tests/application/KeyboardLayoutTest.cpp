// The layout remap against a real X keyboard map: on a French AZERTY layout the physical
// Q key is A and the physical A key is Q; the key that gives "=" stays Equal and the one
// that gives ")" does nothing.
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "application/InputTranslation.h"
#include "window/AppWindow.h"

namespace {

// Switches the display's keyboard map for the life of the object.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const char* layout) {
        ok_ = std::system((std::string("setxkbmap -layout ") + layout + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~KeyboardLayout() { std::system("setxkbmap -layout us >/dev/null 2>&1"); }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

window::Event KeyDown(int key_code) {
    window::Event event;
    event.type = window::EventType::KeyDown;
    event.key_code = key_code;
    return event;
}

TEST(KeyboardLayoutRemap, FrenchLayoutUnderX) {
    KeyboardLayout french("fr");
    if (!french.Ok()) GTEST_SKIP() << "setxkbmap is not available";
    std::map<int, std::uint32_t> characters;
    window::AppCallbacks callbacks;
    callbacks.init = [&characters](window::AppWindow& window) {
        for (int key_code : {'Q', 'A', '=', '-', 'E'}) characters[key_code] = window.LayoutCharacter(key_code);
        window.Quit();
    };
    callbacks.frame = [] {};
    callbacks.event = [](const window::Event&) {};
    callbacks.cleanup = [] {};
    window::AppDesc desc;
    desc.width = 64;
    desc.height = 64;
    ASSERT_TRUE(window::RunApp(desc, callbacks));
    // Some X servers (this machine's Xvfb among them) accept the command and keep their map.
    if (characters['Q'] == 'q') GTEST_SKIP() << "the display kept its US keyboard map";
    EXPECT_EQ(characters['Q'], static_cast<std::uint32_t>('a'));

    const auto layout = [&characters](int key_code) { return characters.count(key_code) ? characters[key_code] : 0u; };
    struct Case {
        int physical_key;
        application::InputKey key;
    };
    for (const Case c : {Case{'Q', application::InputKey::kA}, Case{'A', application::InputKey::kQ},
                         Case{'=', application::InputKey::kEqual}, Case{'-', application::InputKey::kNone},
                         Case{'E', application::InputKey::kE}}) {
        SCOPED_TRACE(static_cast<char>(c.physical_key));
        const auto input = application::TranslateWindowEvent(application::RemapKeyToLayout(KeyDown(c.physical_key), layout));
        ASSERT_TRUE(input);
        EXPECT_EQ(input->key, c.key);
    }
}

}  // namespace
