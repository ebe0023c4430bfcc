#pragma once

// What the document tests of text layers share: an application (any stand-in) with resource pools and
// the test font loaded under the family text layers are drawn in, so that texts draw the same on
// every machine, and the text tool's factory installed while it lives, as the text tool installs it.

#include <canvas/CLayerText.h>
#include <foundation/CResourcePool.h>
#include <tests/widgets/TextTestSupport.h>
#include <tools/CTextToolText.h>

#include <memory>

template<typename App> class WithTextFont : public App {
public:
    WithTextFont()
    {
        std::vector<uint8_t> bytes = ReadTestFontBytes();
        EXPECT_FALSE(bytes.empty()) << "the test font " << kTestFontPath << " is missing (fonts-dejavu-core)";
        ResourceFileWriter writer;
        writer.AddResource('font', 1, CTextToolText::kFontFamily, FontPayload(bytes));
        m_fontFile = std::make_unique<BytesStream>(writer.Bytes());
        EXPECT_EQ(
            vCFont::LoadFromResByName(vCString(CTextToolText::kFontFamily), m_fontFile->Get(), nullptr), kResultOK);
        SetLayerTextFactory(&CTextToolText::FromState);
    }
    ~WithTextFont() override
    {
        SetLayerTextFactory(nullptr);
        for (CResourcePool& pool : m_pools)
            pool.DeleteAll();
    }
    CResourcePool* GetResourcePool(int32_t pool) override { return pool >= 0 && pool < 6 ? &m_pools[pool] : nullptr; }

private:
    CResourcePool m_pools[6];
    std::unique_ptr<BytesStream> m_fontFile;
};
