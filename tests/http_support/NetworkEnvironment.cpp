// Every network test program initialises the network library once, before any test
// starts a thread, as the program's main does.
#include <gtest/gtest.h>

#include "http/Transport.h"

namespace {

class NetworkEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(http::InitializeNetwork()); }
};

[[maybe_unused]] ::testing::Environment* const kNetwork = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

}  // namespace
