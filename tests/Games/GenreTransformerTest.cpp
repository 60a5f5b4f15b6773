/*
 * Checks that the genre transformer, found by its registered name, returns a genre without a
 * translation as it is and keeps null as null.
 */
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGenreTransformer.hpp"
#include "Platform/Core/ValueTransformers.hpp"

#include <gtest/gtest.h>

using Platform::Value;

TEST(GenreTransformer, MissingGenreGivesKeyAndNilGivesNil)
{
    // Has to come before the lookup by name, which would otherwise find nothing.
    VDGameArrayController controller; // registers the transformer
    auto transform = Platform::ValueTransformers::valueTransformerForName("VDGenreTransformer");
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform(Value("Space Opera")), Value("Space Opera"));
    EXPECT_EQ(transform(Value("Puzzle")), Value("Puzzle")); // no translation installed
    EXPECT_TRUE(transform(Value()).isNull());
    EXPECT_FALSE(VDGenreTransformer::allowsReverseTransformation());
}
