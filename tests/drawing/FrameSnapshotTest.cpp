/*
 * Pins what a default-constructed FrameSnapshot holds, so that code setting a few members can rely
 * on the rest: zero sizes, empty lists, serial and revision 0, and an identity context transform.
 */
#include <gtest/gtest.h>

#include "drawing/FrameSnapshot.h"

namespace {

TEST(FrameSnapshot, DefaultDrawsBothListsOfNoModelAtZeroSize) {
    const drawing::FrameSnapshot snapshot;
    EXPECT_EQ(snapshot.camera, drawing::Camera{});
    EXPECT_EQ(snapshot.view_size, (cgmath::Size<int>{0, 0}));
    EXPECT_EQ(snapshot.framebuffer_size, (cgmath::Size<int>{0, 0}));
    EXPECT_EQ(snapshot.pixel_scale, 1.0f);
    EXPECT_TRUE(snapshot.overlay.empty());
    EXPECT_TRUE(snapshot.selection_overlay.empty());
    // Both draw flags start set, so pushing a primitive is enough to have it count.
    EXPECT_TRUE(snapshot.draw_selection_overlay);
    EXPECT_TRUE(snapshot.draw_overlay);
    EXPECT_EQ(snapshot.model_serial, 0u);
    EXPECT_EQ(snapshot.model_revision, 0u);
    EXPECT_TRUE(snapshot.context_containers.empty());
    EXPECT_TRUE(snapshot.context_outline.empty());
    EXPECT_FALSE(snapshot.show_hidden_geometry);
    EXPECT_FALSE(snapshot.show_hidden_objects);
    EXPECT_TRUE(snapshot.context_transform == cgmath::Affine3<double>::Identity());
    EXPECT_FALSE(snapshot.studio_environment);
}

}  // namespace
