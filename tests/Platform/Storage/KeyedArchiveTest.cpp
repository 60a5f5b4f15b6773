/*
 * Encodes four values, one of them null and one a mixed list, and decodes them from the finished
 * bytes to pin which error each wrong request gives.
 */
#include "Platform/Storage/KeyedArchive.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::KeyedUnarchiver;
using Platform::Value;
using T = Value::Type;

TEST(KeyedArchive, TypeCheckPerKeyAndNestedValues)
{
    Platform::KeyedArchiver archiver("Thing");
    archiver.encode("name", Value("n"));
    archiver.encode("count", Value(3));
    archiver.encode("nothing", Value());
    archiver.encode("list", Value(Platform::Array{Value("a"), Value(Platform::Data{1})}));
    auto bytes = archiver.finish();
    ASSERT_TRUE(bytes);

    EXPECT_EQ(KeyedUnarchiver::open(*bytes, "Other").error().code, KeyedUnarchiver::WrongRootClass);
    EXPECT_EQ(KeyedUnarchiver::open(Platform::Data{1, 2, 3}, "Thing").error().code, KeyedUnarchiver::NotAnArchive);

    auto reader = KeyedUnarchiver::open(*bytes, "Thing");
    ASSERT_TRUE(reader);
    EXPECT_EQ(*reader->decode("name", {T::String}), Value("n"));
    EXPECT_EQ(reader->decode("name", {T::Integer}).error().code, KeyedUnarchiver::TypeMismatch);
    EXPECT_EQ(*reader->decode("count", {T::Integer}), Value(3));
    // Encoding a null is accepted, yet decoding it gives ValueNotFound and not TypeMismatch,
    // although null is not a String either.
    EXPECT_EQ(reader->decode("nothing", {T::String}).error().code, KeyedUnarchiver::ValueNotFound);
    // The allowed types cover the elements of the list too: with only Array and String allowed,
    // the Data element fails the check.
    EXPECT_EQ(reader->decode("list", {T::Array, T::String}).error().code, KeyedUnarchiver::TypeMismatch);
    EXPECT_TRUE(reader->decode("list", {T::Array, T::String, T::Data}));
}

} // namespace
