// The real decoder's adapter compiles against the decoder's interface; nothing here
// links the decoder itself.
#include "Network/connection/VXMediaConnectionMedia.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(std::is_base_of<ConnectionMedia, VXMediaConnectionMedia>::value, "the real decoder plugs into the seam");

TEST(MediaSeam, NoFactoryMeansNoDecoder)
{
    EXPECT_EQ(GetConnectionMediaFactory(), nullptr);
}
