#pragma once
// The product's own skin for tests: the layouts of skin/ and the painted
// pictures of the build, zipped the way the program carries them.

#include "tests/ui/skin_fixture.h"

namespace skintest {

// Layouts and pictures, path inside the skin -> bytes.
uitest::SkinFiles ProductSkinFiles();

class ProductSkinTest : public uitest::SkinTest {
protected:
    void SetUp() override {
        uitest::SkinTest::SetUp();
        UseSkin(ProductSkinFiles());
    }
};

}  // namespace skintest
