/*
 * Tests how MakeTexture resizes images to power-of-two sides within a cap, and how that cap comes
 * from both the caller's exponent and the graphics card's limit. Also tests the exponent
 * MakeLimitedTexture reads from a reader function or the product setting, and
 * ComputeMagnification. CardLimit fixes the card's maximum texture size for the scope of one test.
 * TextureSize runs the texture's input pipeline and reads the resulting image's sides.
 */
#include <gtest/gtest.h>

#include "BitmapScaling.h"
#include "MaxTextureSize.h"
#include "ModelTexture.h"
#include "general/Cx3dtavrimo.h"
#include "general/tests/TestEnvironment.h"
#include "platform/Registry.h"
#include "platform/VclExceptions.h"

#include <vtkAlgorithm.h>
#include <vtkImageData.h>
#include <vtkImageResample.h>
#include <vtkTexture.h>

#include <array>
#include <cmath>
#include <string>

namespace {

vtkSmartPointer<vtkImageData> Image(int width, int height)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    return image;
}

// Fixes the card's answer for one test.
struct CardLimit {
    explicit CardLimit(int size) { OverrideMaxTextureSize(size); }
    // The destructor passes 0 so the fixed size does not carry over into later tests.
    ~CardLimit() { OverrideMaxTextureSize(0); }
};

std::array<int, 2> TextureSize(vtkTexture* texture)
{
    // The pipeline must be updated before the input image has its final dimensions.
    texture->GetInputAlgorithm()->Update();
    int dims[3];
    vtkImageData::SafeDownCast(texture->GetInputDataObject(0, 0))->GetDimensions(dims);
    return {dims[0], dims[1]};
}

int ReadTen() { return 10; }

} // namespace

TEST(ModelTextureTest, SidesBecomePowersOfTwoWithinTheCap)
{
    CardLimit card(16384);
    struct Case {
        int width, height, maxExponent, expectedWidth, expectedHeight;
    };
    // A card limit of 16384 caps sides at 2^12 = 4096, so an exponent above 12 (13, 31, 32) has no
    // further effect, and -1 leaves only that cap. Sides round up to the next power of two:
    // 1000x700 becomes 1024x1024 and 64x3 becomes 64x4. At the cap, 5000 becomes 4096, and with an
    // exponent of 9 both sides become 512. An exponent of 0 gives 1x1.
    const Case cases[] = {
        {1000, 700, -1, 1024, 1024}, {4096, 4096, -1, 4096, 4096}, {5000, 300, -1, 4096, 512},
        {1000, 700, 9, 512, 512},    {1000, 700, 32, 1024, 1024},  {5000, 300, 31, 4096, 512},
        {5000, 300, 12, 4096, 512},  {5000, 300, 13, 4096, 512},   {1, 1, -1, 1, 1},
        {3, 1, 0, 1, 1},             {64, 3, -1, 64, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " n=" + std::to_string(c.maxExponent));
        auto image = Image(c.width, c.height);
        auto texture = MakeTexture(image, c.maxExponent);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->GetInterpolate());
        EXPECT_EQ(TextureSize(texture), (std::array<int, 2>{c.expectedWidth, c.expectedHeight}));
        const bool same = c.width == c.expectedWidth && c.height == c.expectedHeight;
        // An image that already has the target size is used as the texture input directly. Any
        // other image is replaced by a resized copy.
        EXPECT_EQ(texture->GetInputDataObject(0, 0) == image.Get(), same);
    }
}

TEST(ModelTextureTest, CardLimitAndSettingCapTheSides)
{
    {
        CardLimit card(1024);
        // A 1024 card gives exponent 10, but a 16384 card gives only 12, so the exponent never
        // goes above 12 here.
        EXPECT_EQ(GetMaxTextureSizeExponent(), 10);
        EXPECT_EQ(TextureSize(MakeTexture(Image(2000, 100), -1)), (std::array<int, 2>{1024, 128}));
    }
    {
        CardLimit card(16384);
        EXPECT_EQ(GetMaxTextureSizeExponent(), 12);
        // The installed reader returns 10, so the long side is cut to 1024. Passing nullptr brings
        // back the default reader, which in a fresh temporary home gives 2048.
        SetMaxTextureSizeExponentReader(&ReadTen);
        EXPECT_EQ(TextureSize(MakeLimitedTexture(Image(2000, 100))), (std::array<int, 2>{1024, 128}));
        SetMaxTextureSizeExponentReader(nullptr);
        testenv::TempHome home;
        EXPECT_EQ(TextureSize(MakeLimitedTexture(Image(2000, 100))), (std::array<int, 2>{2048, 128}));

        // The default reader takes the machine-wide product setting.
        platform::Registry registry(platform::RegistryHive::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(ProductSettingsKey, true));
        // A machine-wide value of 9 caps the long side at 512.
        registry.WriteInteger("MaxTextureSizeExponent", 9);
        EXPECT_EQ(TextureSize(MakeLimitedTexture(Image(2000, 100))), (std::array<int, 2>{512, 128}));

        // A setting of another type is the registry's data-type error, passed to the caller.
        registry.WriteString("MaxTextureSizeExponent", "9");
        EXPECT_THROW(MakeLimitedTexture(Image(2000, 100)), vcl::ERegistryException);
    }
}

TEST(ModelTextureTest, UnknownCardLimitNeverCrashesAndFallsBack)
{
    // No GUI application here, so the driver cannot be asked.
    EXPECT_GE(GetMaxTextureSize(), 0);
    if (GetMaxTextureSize() == 0) {
        EXPECT_EQ(GetMaxTextureSizeExponent(), 12);
    }
}

TEST(ModelTextureTest, MagnificationGivesExactPixelCounts)
{
    for (int n : {1, 2, 3, 7, 16, 33, 100, 255}) {
        for (int t : {1, 2, 5, 16, 31, 64, 100, 256, 300}) {
            if (n == 1 && t != 1)
                continue;  // one pixel cannot be spread by resampling
            SCOPED_TRACE(std::to_string(n) + " -> " + std::to_string(t));
            // For each source width n and target width t, the factor from ComputeMagnification
            // must make vtkImageResample output exactly t pixels along x.
            const double factor = ComputeMagnification(t, n);
            ASSERT_TRUE(factor > 0 && std::isfinite(factor));
            vtkNew<vtkImageResample> resample;
            resample->SetAxisMagnificationFactor(0, factor);
            resample->SetAxisMagnificationFactor(1, 1.0);
            resample->SetAxisMagnificationFactor(2, 1.0);
            resample->SetInputData(Image(n, 1));
            resample->Update();
            int dims[3];
            resample->GetOutput()->GetDimensions(dims);
            EXPECT_EQ(dims[0], t);
        }
    }
}
