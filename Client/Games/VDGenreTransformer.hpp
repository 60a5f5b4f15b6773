#pragma once
// Shows the English genre names of the store in the user's language through the strings
// table "VDGenres"; registered under the name "VDGenreTransformer" for view bindings.

#include "Platform/Core/Value.hpp"

class VDGenreTransformer {
public:
    static constexpr const char *name = "VDGenreTransformer";
    static constexpr const char *table = "VDGenres";

    static bool allowsReverseTransformation() { return false; }
    // A genre without an entry stays as it is; nil stays nil.
    static Platform::Value transformedValue(const Platform::Value &value);
    // Registers the transformer once per process.
    static void registerTransformer();
};
